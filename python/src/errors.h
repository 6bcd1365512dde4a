// The module's errors in one place: the one translator of the library's failures
// (core/error.h) to Python's exceptions, dravenkoltar.InputError and InputWarning, and the
// messages for an unknown name, each with the nearest known name.
#pragma once

#include <pybind11/pybind11.h>

#include <string>
#include <utility>
#include <vector>

#include "input/input_check.h"

namespace dk::python {

// An input file that the reader rejects, as the input check reports it (the line, the
// field and the text, what in the text the reader stopped at, the reader's own message),
// with the name that the module's message gives the file: its path, "<text>", "<pickle>".
class NamedInputError : public dk::InputError {
 public:
  NamedInputError(const dk::InputError& failure, std::string source)
      : dk::InputError(failure), source(std::move(source)) {}
  std::string source;
};

// Creates dravenkoltar.InputError (a ValueError) and dravenkoltar.InputWarning (a
// UserWarning) on the module, and registers the translator that every binding's failures
// go through, by their kind:
//   NamedInputError      dravenkoltar.InputError: "SOURCE: " and the failure's message,
//                        with the attributes line, field, text, detail and message
//   InputError           dravenkoltar.InputError with the failure's message
//   BadInput, BadOptions ValueError
//   IoFailure            OSError (no errno: its message says what failed)
//   WriteFailure         OSError
//   SolverFailure, OutsideLimits, InternalFault, any other Error
//                        RuntimeError
// The message is the failure's what(). The kinds of pybind11 and of the standard library
// are left to pybind11's own translation.
void register_errors(pybind11::module_& m);

// warnings.warn(message, InputWarning) for the caller of the module's function; throws
// error_already_set when a filter turns the warning into an exception.
void warn_input(const std::string& message);

// An OSError for the error number `err` (FileNotFoundError, IsADirectoryError ...), with
// the file it concerns or without one.
[[noreturn]] void raise_os_error(int err, const std::string& path);
[[noreturn]] void raise_os_error(int err);

// A KeyError whose message is shown as written (KeyError's own str() would quote it).
[[noreturn]] void raise_key_error(const std::string& message);

// "unknown WHAT 'NAME'", with "; did you mean NEAREST?" when one of `names` is close.
std::string unknown_message(const std::string& what, const std::string& name,
                            const std::vector<std::string>& names);

// An unknown input field, with the nearest field by dravenkoltar-sweep's rule.
std::string unknown_field_message(const std::string& name);

// The AttributeError's message for an attribute that Inputs does not have.
std::string unknown_inputs_attribute_message(const std::string& name);

}  // namespace dk::python
