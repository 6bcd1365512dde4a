// The program's options. With no argument the program runs as it always has (program.h);
// any argument selects one of these instead, and none of them runs the model's run or
// touches a result file:
//
//   --check [FILE]  reads FILE (default evap_input.dat) with the program's reader and
//                   reports every field, then the warnings; status 0 clean, 1 with
//                   warnings, 2 when FILE cannot be read as an input file
//   --help          the usage, status 0
//   --version       the version, the compiler and the C library, status 0
//   anything else   the usage on standard error, status 2
// An answer that cannot be written to standard output (a full device, a closed pipe) is
// status 255 with "dravenkoltar: cannot write standard output: REASON" on standard error.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/exit_status.h"
#include "input/input_check.h"

namespace dk {

// The report of --check on a file's bytes (named `path` in it), and its status.
struct CheckReport {
  std::string text;
  int status;
};
CheckReport check_report(std::string_view path, std::string_view bytes);

// The usage text and the version text, each ending with a line feed.
std::string usage_text();
std::string version_text();

// Runs the options of the command line (args without the program name, not empty):
// writes to standard output and error and returns the exit status.
int run_options(const std::vector<std::string>& args);

}  // namespace dk
