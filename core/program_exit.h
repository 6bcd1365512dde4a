// The programs' edge: the two kinds of failure that the libraries throw for a program to
// report, and the one place where what a run throws becomes an exit status.
//
// A library throws and never chooses a status; each program's main hands its body to
// run_main with its own documented statuses, and run_main prints "PROGRAM: message" on
// standard error for whatever ends the run by an exception.
#pragma once

#include <functional>
#include <stdexcept>
#include <string_view>

namespace dk {

// A command line, option or file that cannot describe a run, found before anything is
// computed or written.
class BadInput : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An output that could not be written: a table, a file, standard output.
class WriteFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ExitStatuses {
  int bad_input;      // BadInput
  int write_failure;  // WriteFailure
  int other;          // any other exception (a memory allocation that failed, ...)
};

// Sets the double precision of the calling thread and ignores SIGXFSZ (a file-size limit
// then fails the write, which is reported, instead of killing the process with a file
// half written); runs `body` and returns its status, or the status of what it throws.
int run_main(std::string_view program, const ExitStatuses& statuses,
             const std::function<int()>& body) noexcept;

// "PROGRAM: message" and a line feed on standard error.
void print_error(std::string_view program, std::string_view message) noexcept;

}  // namespace dk
