// The tools' exit statuses (each program's --help and docs page state them), declared once.
#pragma once

#include "core/program_exit.h"

namespace dk::cli {

// dravenkoltar-sweep: 0 done; 1 an input/output failure; 2 a bad command line, case file
// or base file, found before any case runs.
inline constexpr ExitTable kSweepExits{.done = 0,
                                       .bad_input = 2,
                                       .write_failure = 1,
                                       .solver_failure = 1,
                                       .outside_limits = 1,
                                       .other = 1};

// dravenkoltar-evolve and dravenkoltar-ablate: 0 a requested stop was reached; 1 the
// solver or a write failed; 2 a bad command line or input, nothing written; 3 the model
// left its limits, the rows so far kept.
inline constexpr ExitTable kTrajectoryExits{.done = 0,
                                            .bad_input = 2,
                                            .write_failure = 1,
                                            .solver_failure = 1,
                                            .outside_limits = 3,
                                            .other = 1};

}  // namespace dk::cli
