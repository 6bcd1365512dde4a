// How far a trajectory has come towards its stops: what a front end's progress line shows
// after each solver step.
#pragma once

#include <cstdint>
#include <string>

#include "evolve/ode/droplet_system.h"
#include "evolve/options.h"

namespace dk::evolve {

struct Progress {
  double time = 0;    // s, of the state last reached (negative backward)
  double radius = 0;  // cm
  std::int64_t rows = 0;
  // The stop nearest to being reached, as given ("Mg=0.1", "t=3600", "the end of the
  // path"), and how far towards it the state is: the change of its quantity from the start
  // over the change the stop asks for, 0 at the start and 1 at the stop (for t= the time
  // over the stop's time).
  std::string nearest;
  double reached = 0;
  bool ended = false;  // the run's last state
};

// The progress of state y at the solver's time t (-t backward, evolve/direction.h) towards
// the options' stops and the end of the path.
Progress progress_of(const Options& options, const DropletSystem& system, double t,
                     const double* y);

}  // namespace dk::evolve
