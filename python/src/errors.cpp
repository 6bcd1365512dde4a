// dravenkoltar.InputError and the messages for unknown names.
#include "errors.h"

#include <pybind11/stl.h>

#include <string_view>

#include "core/field_names.h"
#include "input/input_check.h"

namespace py = pybind11;

namespace dk::python {
namespace {

// dravenkoltar.InputError. A plain handle that is never released: a py::object with
// static storage would be released after the interpreter has ended.
py::handle g_input_error;
py::handle g_input_warning;  // dravenkoltar.InputWarning, likewise

std::string upper(std::string_view s) {
  std::string u(s);
  for (char& c : u)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return u;
}

// The nearest of `names` to `name`: the same name in another case, or difflib's closest
// match; empty when nothing is close.
std::string nearest_name(const std::string& name, const std::vector<std::string>& names) {
  const std::string u = upper(name);
  for (const std::string& n : names)
    if (n == u) return n;
  py::list matches = py::module_::import("difflib").attr("get_close_matches")(u, names, 1, 0.6);
  if (matches.empty()) return {};
  return matches[0].cast<std::string>();
}

}  // namespace

void define_input_error(py::module_& m) {
  g_input_error = py::handle(
      PyErr_NewExceptionWithDoc("dravenkoltar.InputError",
                                "An input file the program's reader rejects. Attributes: line, "
                                "field and text (where the reader failed), detail (what it "
                                "stopped at) and message (the reader's own).",
                                PyExc_ValueError, nullptr));
  if (!g_input_error) throw py::error_already_set();
  m.attr("InputError") = g_input_error;
}

void define_input_warning(py::module_& m) {
  g_input_warning = py::handle(PyErr_NewExceptionWithDoc(
      "dravenkoltar.InputWarning",
      "A value outside the model's limits, by the rules and in the words of dravenkoltar --check.",
      PyExc_UserWarning, nullptr));
  if (!g_input_warning) throw py::error_already_set();
  m.attr("InputWarning") = g_input_warning;
}

void warn_input(const std::string& message) {
  // Level 2: the caller of the package's function that calls the module.
  if (PyErr_WarnEx(g_input_warning.ptr(), message.c_str(), 2) != 0) throw py::error_already_set();
}

void raise_input_error(const dk::InputError& failure, const std::string& source) {
  py::object e = py::reinterpret_borrow<py::object>(g_input_error)(source + ": " + failure.what());
  e.attr("message") = py::str(failure.reader_message);
  e.attr("line") = failure.line;
  e.attr("field") = py::str(failure.field);
  e.attr("text") = py::bytes(failure.text).attr("decode")("utf-8", "replace");
  e.attr("detail") = py::str(dk::printable(failure.detail));
  PyErr_SetObject(g_input_error.ptr(), e.ptr());
  throw py::error_already_set();
}

void raise_key_error(const std::string& message) {
  PyErr_SetObject(PyExc_KeyError, py::str(message).ptr());
  throw py::error_already_set();
}

std::string unknown_message(const std::string& what, const std::string& name,
                            const std::vector<std::string>& names) {
  std::string m = "unknown " + what + " '" + name + "'";
  const std::string near = nearest_name(name, names);
  if (!near.empty()) m += "; did you mean " + near + "?";
  return m;
}

// The rule of dravenkoltar-sweep (edit distance, letters compared in upper case), so that
// both suggest the same name.
std::string unknown_field_message(const std::string& name) {
  return "unknown input field '" + name + "'; did you mean " +
         std::string(dk::nearest_field(name).name) + "?";
}

// A name that starts with "_" gets no suggestion.
std::string unknown_inputs_attribute_message(const std::string& name) {
  std::string m = "Inputs has no attribute '" + name + "'";
  if (!name.starts_with("_"))
    m += "; did you mean " + std::string(dk::nearest_field(name).name) + "?";
  return m;
}

}  // namespace dk::python
