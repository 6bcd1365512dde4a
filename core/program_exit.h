// The programs' edge: the one place where what a run throws becomes an exit status.
//
// A library throws one of the failure kinds of core/error.h and never chooses a status;
// each program declares its documented statuses once, as an ExitTable, hands its body to
// run_main with it, and returns the table's statuses by name for the endings it reports
// itself. run_main prints "PROGRAM: message" on standard error for whatever ends the run
// by an exception.
#pragma once

#include <functional>
#include <string_view>

#include "core/error.h"

namespace dk {

// A program's exit statuses, by what ended the run.
struct ExitTable {
  int done;            // complete, or stopped as asked
  int bad_input;       // BadInput and its kinds: nothing was computed or written
  int write_failure;   // WriteFailure, IoFailure
  int solver_failure;  // SolverFailure
  int outside_limits;  // OutsideLimits
  int other;           // InternalFault, and any other exception (an allocation that failed)
};

// Sets the double precision of the calling thread and ignores SIGXFSZ (a file-size limit
// then fails the write, which is reported, instead of killing the process with a file
// half written); runs `body` and returns its status, or the status of what it throws.
int run_main(std::string_view program, const ExitTable& statuses,
             const std::function<int()>& body) noexcept;

// "PROGRAM: message" and a line feed on standard error.
void print_error(std::string_view program, std::string_view message) noexcept;

}  // namespace dk
