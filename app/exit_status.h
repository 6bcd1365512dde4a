// dravenkoltar's exit statuses, the documented ones (docs/outputs.md), declared once.
#pragma once

#include "core/program_exit.h"

namespace dk {

// The run.
inline constexpr int kExitComplete = 0;
inline constexpr int kExitInputMissing = 1;  // evap_input.dat missing at either reading
inline constexpr int kExitIoFailure = 255;   // the three-line failure report
// The options.
inline constexpr int kExitCheckClean = 0;
inline constexpr int kExitCheckWarnings = 1;
inline constexpr int kExitUsage = 2;  // also: --check on a file that is no input file

// What run_main makes of a failure that the run and the options do not report themselves
// (memory that cannot be had): an input/output failure.
inline constexpr ExitTable kProgramExits{.done = kExitComplete,
                                         .bad_input = kExitUsage,
                                         .write_failure = kExitIoFailure,
                                         .solver_failure = kExitIoFailure,
                                         .outside_limits = kExitIoFailure,
                                         .other = kExitIoFailure};

}  // namespace dk
