// How long a trajectory will take, told before it runs from its start's rates: for the
// size of its table, which a front end announces when it is large.
#pragma once

#include <string>

#include "evolve/options.h"
#include "run/evaluation.h"

namespace dk::evolve {

struct EstimatedEnd {
  double time;       // s, the trajectory's time run through (backward too); infinity: none
  std::string stop;  // the stop that comes first, as the options give it ("Mg=0.5")
};

// The time at which the start's rates, held as they are at the start, reach the first of
// the options' stops: a fraction F of an element at |1 - F| N0 / |dN/dt|, the radius at the
// start's shrink rate, a temperature at its cooling rate, a δ at its start's d ln R/dt, a
// t= stop at its time. A stop the start's rates move away from, or do not move, is never
// reached. The fluxes fall with the contents, so that the fractions' times are the least
// the run takes to them.
EstimatedEnd estimated_end(const Inputs& start, const Options& options);

}  // namespace dk::evolve
