// A row of the trajectory's table from a state of the droplet system.
#pragma once

#include "evolve/columns.h"
#include "evolve/droplet_system.h"

namespace dk::evolve {

// The row of state y (its ten components) at time t, whose rates are s.
Row make_row(double t, const double* y, const StateRates& s, const DropletSystem& system);

}  // namespace dk::evolve
