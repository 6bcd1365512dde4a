// A trajectory's ending in the words of dravenkoltar-evolve's last line on standard error,
// and which of two endings is the more severe.
#pragma once

#include <string>

#include "evolve/evolve.h"

namespace dk::evolve {

// "stopped at t = 30379.5618141573 s by Mg=0.1", "the model left its limits at t = ... s:
// REASON" or "the solver failed at t = ... s: REASON"; the time to 17 significant digits.
std::string ending_text(const Result& result);

// "not reached: --at D25MG=5, --until D29SI=4": the rows and stops that the run asked for and
// did not reach, or "" when it reached them all.
std::string not_reached_text(const Result& result);

// The more severe of two endings: a solver failure over the model's limits over a stop
// (the program's statuses 1 over 3 over 0).
Ending more_severe(Ending a, Ending b);

}  // namespace dk::evolve
