// The failures that the layers throw, one family with one base.
//
// A layer throws the kind that says what went wrong and never chooses an exit status: each
// program maps the kinds to its own documented statuses in one table (core/program_exit.h),
// and the Python module maps them to Python's exceptions in one translator.
//
//   Error                   every failure of the project's own
//   ├─ BadInput             a command line, option, value or file that cannot describe a
//   │  │                    run, found before anything is computed or written
//   │  ├─ BadOptions        options that cannot describe a run, named as the tool spells
//   │  │                    them (the trajectories' and the diffusion-ablation model's)
//   │  └─ InputError        an input file the reader rejects, with its line and field
//   │                       (input/input_check.h)
//   ├─ WriteFailure         an input or output that failed while the run went on: a table,
//   │                       a file, standard output, a cases file read again
//   ├─ IoFailure            the legacy program's input/output failure, with what its
//   │                       three-line report needs (core/io_failure.h)
//   ├─ SolverFailure        the time integrator could not go on
//   ├─ OutsideLimits        the model left its limits
//   └─ InternalFault        what only a fault of the program itself can cause
//
// The what() text is the message the user reads, in the words of the entry point that
// found it.
#pragma once

#include <stdexcept>

namespace dk {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class BadInput : public Error {
 public:
  using Error::Error;
};

class BadOptions : public BadInput {
 public:
  using BadInput::BadInput;
};

class WriteFailure : public Error {
 public:
  using Error::Error;
};

class SolverFailure : public Error {
 public:
  using Error::Error;
};

class OutsideLimits : public Error {
 public:
  using Error::Error;
};

class InternalFault : public Error {
 public:
  using Error::Error;
};

}  // namespace dk
