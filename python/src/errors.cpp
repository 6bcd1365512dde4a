// The translator of the library's failures, dravenkoltar.InputError and InputWarning, and
// the messages for unknown names.
#include "errors.h"

#include <pybind11/stl.h>

#include <cerrno>
#include <exception>
#include <stdexcept>
#include <string_view>

#include "core/command_line.h"
#include "core/error.h"
#include "core/field_names.h"
#include "core/io_failure.h"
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

// The nearest of `names` to `name`: the same name in another case, or the close one by the
// programs' rule (core/command_line.h: a swap of two letters one edit); empty when nothing
// is close.
std::string nearest_name(const std::string& name, const std::vector<std::string>& names) {
  const std::string u = upper(name);
  for (const std::string& n : names)
    if (n == u) return n;
  const std::vector<std::string_view> views(names.begin(), names.end());
  return std::string(dk::close_name(u, views));
}

// dravenkoltar.InputError of the reader's failure, its message `message`.
void set_input_error(const dk::InputError& failure, const std::string& message) {
  py::object e = py::reinterpret_borrow<py::object>(g_input_error)(message);
  e.attr("message") = py::str(failure.reader_message);
  e.attr("line") = failure.line;
  e.attr("field") = py::str(failure.field);
  e.attr("text") = py::bytes(failure.text).attr("decode")("utf-8", "replace");
  e.attr("detail") = py::str(dk::printable(failure.detail));
  PyErr_SetObject(g_input_error.ptr(), e.ptr());
}

// The translator: the most derived kind first. A kind it does not know goes on to
// pybind11's own translators (rethrown by the first line).
void translate(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const NamedInputError& e) {
    // Making the exception may fail itself (no memory): that failure is raised instead.
    try {
      set_input_error(e, e.source + ": " + e.what());
    } catch (py::error_already_set& unmade) {
      unmade.restore();
    }
  } catch (const dk::InputError& e) {
    try {
      set_input_error(e, e.what());
    } catch (py::error_already_set& unmade) {
      unmade.restore();
    }
  } catch (const dk::BadInput& e) {
    PyErr_SetString(PyExc_ValueError, e.what());
  } catch (const dk::IoFailure& e) {
    // A path in the message that is no UTF-8 shows its bytes as U+FFFD.
    PyErr_Format(PyExc_OSError, "%s", e.what());
  } catch (const dk::WriteFailure& e) {
    PyErr_Format(PyExc_OSError, "%s", e.what());
  } catch (const dk::Error& e) {
    PyErr_SetString(PyExc_RuntimeError, e.what());
  }
}

// The translator's test (_core._raise_failure): the library's failure of that kind, with
// `message` as its what() (an InputError's reader message, at line 8, field TEMP).
[[noreturn]] void raise_failure(const std::string& kind, const std::string& message) {
  const dk::InputError input(8, "TEMP", "2000K\xff", message, "the value '2000K' is not a number");
  if (kind == "NamedInputError") throw NamedInputError(input, "<test>");
  if (kind == "InputError") throw input;
  if (kind == "BadInput") throw dk::BadInput(message);
  if (kind == "BadOptions") throw dk::BadOptions(message);
  if (kind == "IoFailure") throw dk::IoFailure("READ", dk::kUnitInput, message, false);
  if (kind == "WriteFailure") throw dk::WriteFailure(message);
  if (kind == "SolverFailure") throw dk::SolverFailure(message);
  if (kind == "OutsideLimits") throw dk::OutsideLimits(message);
  if (kind == "InternalFault") throw dk::InternalFault(message);
  if (kind == "Error") throw dk::Error(message);
  throw std::out_of_range(message);  // no kind of the library's: pybind11's IndexError
}

}  // namespace

void register_errors(py::module_& m) {
  g_input_error = py::handle(
      PyErr_NewExceptionWithDoc("dravenkoltar.InputError",
                                "An input file the program's reader rejects. Attributes: line, "
                                "field and text (where the reader failed), detail (what it "
                                "stopped at) and message (the reader's own).",
                                PyExc_ValueError, nullptr));
  if (!g_input_error) throw py::error_already_set();
  m.attr("InputError") = g_input_error;
  g_input_warning = py::handle(PyErr_NewExceptionWithDoc(
      "dravenkoltar.InputWarning",
      "A value outside the model's limits, by the rules and in the words of dravenkoltar --check.",
      PyExc_UserWarning, nullptr));
  if (!g_input_warning) throw py::error_already_set();
  m.attr("InputWarning") = g_input_warning;
  py::register_exception_translator(&translate);
  m.def("_raise_failure", &raise_failure, py::arg("kind"), py::arg("message"),
        "Throws the library's failure of that kind (the translator's tests).");
}

void warn_input(const std::string& message) {
  // Level 2: the caller of the package's function that calls the module.
  if (PyErr_WarnEx(g_input_warning.ptr(), message.c_str(), 2) != 0) throw py::error_already_set();
}

void raise_os_error(int err, const std::string& path) {
  errno = err;
  PyErr_SetFromErrnoWithFilename(PyExc_OSError, path.c_str());
  throw py::error_already_set();
}

void raise_os_error(int err) {
  errno = err;
  PyErr_SetFromErrno(PyExc_OSError);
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
