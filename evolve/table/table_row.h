// A row of the trajectory's table from a state of the droplet system.
#pragma once

#include <array>

#include "evolve/ode/droplet_system.h"
#include "evolve/table/columns.h"

namespace dk::evolve {

// The melt's weight-percentage columns, in the oxide order.
inline constexpr std::array<int, kOxides> kWeightColumns = {
    column_index("WTMGO"),  column_index("WTSIO2"), column_index("WTFEO"),
    column_index("WTNA2O"), column_index("WTCAO"),  column_index("WTAL2O3")};

// The row of state y (its ten components) at time t, whose rates are s.
Row make_row(double t, const double* y, const StateRates& s, const DropletSystem& system);

}  // namespace dk::evolve
