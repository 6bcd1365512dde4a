// The module's errors in one place: dravenkoltar.InputError for an input file that the
// reader rejects, and the messages for an unknown name, each with the nearest known name.
#pragma once

#include <pybind11/pybind11.h>

#include <string>
#include <vector>

namespace dk {
class InputError;  // input/input_check.h
}

namespace dk::python {

// Creates dravenkoltar.InputError, a ValueError, and sets it on the module.
void define_input_error(pybind11::module_& m);

// The reader's failure as the input check reports it: the line, the field and the text,
// what in the text the reader stopped at, and the reader's own message; `source` names
// the file (or "<text>") in the message.
[[noreturn]] void raise_input_error(const dk::InputError& failure, const std::string& source);

// Creates dravenkoltar.InputWarning, a UserWarning, and sets it on the module.
void define_input_warning(pybind11::module_& m);

// warnings.warn(message, InputWarning) for the caller of the module's function; throws
// error_already_set when a filter turns the warning into an exception.
void warn_input(const std::string& message);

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
