// dravenkoltar.Inputs: the 37 lines of an input file, read by the program's reader, and
// written back as a file that the reader reads to the same fields, bit for bit.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bindings.h"
#include "core/decimal_digits.h"
#include "core/io_failure.h"
#include "errors.h"
#include "example_input.h"
#include "input/input_check.h"
#include "input/input_reader.h"
#include "run/value_check.h"

namespace py = pybind11;

namespace dk::python {
namespace {

std::vector<std::string> input_field_names() {
  std::vector<std::string> names;
  for (const dk::InputField& f : dk::kInputFields)
    if (f.member != nullptr) names.emplace_back(f.name);
  return names;
}

// The input file for these fields: each value as its shortest round-trip decimal, which
// the reader converts back to the same double (NaN keeps its sign; "-nan" reads as a NaN
// with its sign bit set); a null line as a lone comma, which stores nothing at either
// reading; the field's name after the value, which the reader skips as a comment.
std::string input_text(const dk::Inputs& in) {
  std::string text;
  for (const dk::InputField& f : dk::kInputFields) {
    std::string value;
    std::string comment;
    if (f.member == nullptr) {
      value = "0.0";
      comment = "(unused line, read and ignored)";
    } else if (!in.stored(f)) {
      value = ",";
      comment = std::string(f.name) + " (null value: keeps what the run leaves in it)";
    } else {
      value = dk::shortest_text(in.get(f));
      comment = std::string(f.name);
    }
    text += value;
    text.append(value.size() < 24 ? 24 - value.size() : 1, ' ');
    text += comment;
    text += '\n';
  }
  return text;
}

// The reader's failure on `bytes` where it happened: the check's reading is the same reader
// with the positions kept, and fails on the same field.
dk::InputError located_failure(std::string_view bytes, const dk::IoFailure& failure) {
  try {
    (void)dk::list_input(bytes);
  } catch (const dk::InputError& e) {
    return e;  // not a translation: the failure is wanted as a value, to be named
  }
  return dk::InputError(0, "", "", failure.what(), "the reader failed");
}

// Throws NamedInputError, `source` naming the bytes.
dk::Inputs inputs_from_bytes(std::string_view bytes, const std::string& source) {
  try {
    return dk::Inputs::from_bytes(bytes);
  } catch (const dk::IoFailure& f) {
    // Not a translation: the reader's failure says neither where nor in which file.
    throw NamedInputError(located_failure(bytes, f), source);
  }
}

// A decimal comma ("1873,15" on line 8 reads as 1873 K) is the one mistake that changes a
// value without a word from the reader: an InputWarning for each, as the tools print them,
// "SOURCE: line 8, TEMP: the comma after '1873' ends the value, ...".
void warn_decimal_commas(std::string_view bytes, const std::string& source) {
  for (const dk::InputWarning& w : dk::decimal_comma_warnings(bytes))
    warn_input(source + ": line " + std::to_string(w.line) + ", " + w.field + ": " + w.message);
}

// Throws IoFailure, whose message names the file, or NamedInputError; an OSError of the
// file's errno where it cannot be opened.
dk::Inputs read_inputs(const std::string& path) {
  dk::FileInputSource source(path);
  std::optional<std::string> bytes;
  try {
    bytes = source.load();
  } catch (const dk::IoFailure& f) {
    // Not a translation: the path in the message, which the reader's failure leaves out.
    throw dk::IoFailure(f.statement, f.unit, "cannot read " + path + ": " + f.what(), f.system);
  }
  if (!bytes) raise_os_error(errno, path);
  dk::Inputs inputs = inputs_from_bytes(*bytes, path);
  warn_decimal_commas(*bytes, path);
  return inputs;
}

// 0 when all of `bytes` went to `fd`, else the errno.
int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

// Writes `bytes` as the file `path` so that the file is either the old one or the whole
// new one (as the sweep's table is written, table/table_sink.cpp): into a temporary file
// beside it, on disk before it is renamed over the target. The mode of an existing file
// stays; a new file gets 0666 less the umask. A FIFO or a device is written to as it is
// (renaming onto it would replace the node); a symbolic link to a file stays a link, the
// file it points to is replaced. Returns 0 or the errno of the failure, with `failed` the
// file it concerns; the old file is then untouched.
int write_whole_file(const std::string& path, std::string_view bytes, std::string& failed) {
  failed = path;
  struct stat st {};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return EISDIR;
  if (exists && !S_ISREG(st.st_mode)) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int err = write_all(fd, bytes);
    const int closed = ::close(fd) != 0 ? errno : 0;
    return err != 0 ? err : closed;
  }
  std::string target = path;
  if (char* real = ::realpath(path.c_str(), nullptr); real != nullptr) {
    target = real;
    std::free(real);
  }
  mode_t mode = 0;
  if (exists) {
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  std::string temp = target + ".tmp-XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return errno;
  failed = temp;
  int err = ::fchmod(fd, mode) != 0 ? errno : 0;
  if (err == 0) err = write_all(fd, bytes);
  if (err == 0 && ::fsync(fd) != 0 && errno != EINVAL) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(temp.c_str(), target.c_str()) != 0) err = errno;
  if (err != 0)
    ::unlink(temp.c_str());
  else
    failed = target;
  return err;
}

void write_inputs(const dk::Inputs& in, const py::object& path_arg) {
  const std::string path =
      py::module_::import("os").attr("fsencode")(path_arg).cast<py::bytes>().cast<std::string>();
  const std::string text = input_text(in);
  std::string failed;
  int err = 0;
  {
    py::gil_scoped_release nogil;  // a FIFO may block until it is read
    err = write_whole_file(path, text, failed);
  }
  if (err != 0) raise_os_error(err, failed);
}

double as_double(const py::handle& value, const std::string& name) {
  // Whatever float() of the value would give (int, float, NumPy scalars, anything with
  // __float__); text is not a number here.
  if (!py::isinstance<py::str>(value) && !py::isinstance<py::bytes>(value)) {
    const double d = PyFloat_AsDouble(value.ptr());
    if (!(d == -1.0 && PyErr_Occurred())) return d;
    PyErr_Clear();
  }
  throw py::type_error("the value of " + name + " must be a number, not " +
                       std::string(py::str(py::type::of(value).attr("__name__"))));
}

bool same_inputs(const dk::Inputs& a, const dk::Inputs& b) {
  for (const dk::InputField& f : dk::kInputFields) {
    if (f.member == nullptr) continue;
    if (a.stored(f) != b.stored(f)) return false;
    if (std::bit_cast<std::uint64_t>(a.get(f)) != std::bit_cast<std::uint64_t>(b.get(f)))
      return false;
  }
  return true;
}

std::string inputs_repr(const dk::Inputs& in) {
  std::string r = "Inputs(";
  bool first = true;
  for (const dk::InputField& f : dk::kInputFields) {
    if (f.member == nullptr) continue;
    if (!first) r += ", ";
    first = false;
    r += std::string(f.name) + "=" + (in.stored(f) ? dk::shortest_text(in.get(f)) : "null");
  }
  return r + ")";
}

// The ways to make an Inputs: all zero, from a file, from a file's text, the example.
void def_constructors(py::class_<dk::Inputs>& inputs) {
  inputs.def(py::init<>(), "Every field 0, as a file with 0 on each line gives.")
      .def_static(
          "read",
          [](const py::object& path) {
            return read_inputs(
                py::module_::import("os").attr("fsdecode")(path).cast<std::string>());
          },
          py::arg("path"), "The fields of an input file, read by the program's reader.")
      .def_static(
          "from_text",
          [](const py::object& text) {
            if (py::isinstance<py::bytes>(text)) {
              const std::string bytes = text.cast<std::string>();
              dk::Inputs inputs = inputs_from_bytes(bytes, "<text>");
              warn_decimal_commas(bytes, "<text>");
              return inputs;
            }
            if (!py::isinstance<py::str>(text))
              throw py::type_error("from_text takes an input file's text as str or bytes, not " +
                                   std::string(py::str(py::type::of(text).attr("__name__"))));
            // Its UTF-8 bytes; a text that has none (a lone surrogate) raises
            // UnicodeEncodeError, a ValueError.
            Py_ssize_t size = 0;
            const char* utf8 = PyUnicode_AsUTF8AndSize(text.ptr(), &size);
            if (utf8 == nullptr) throw py::error_already_set();
            const std::string_view bytes(utf8, static_cast<std::size_t>(size));
            dk::Inputs inputs = inputs_from_bytes(bytes, "<text>");
            warn_decimal_commas(bytes, "<text>");
            return inputs;
          },
          py::arg("text"), "The fields of an input file's text (str or bytes).")
      .def_static(
          "example",
          [] {
            return inputs_from_bytes(std::string_view(kExampleInput, sizeof kExampleInput),
                                     "examples/evap_input.dat");
          },
          "The shipped example, examples/evap_input.dat.");
}

void def_methods(py::class_<dk::Inputs>& inputs) {
  inputs
      .def("replace", &with_overrides,
           "A copy with the given fields set (as lines holding those values would).")
      .def("text", &input_text, "The input file for these fields, as write() writes it.")
      .def("write", &write_inputs, py::arg("path"),
           "Writes an input file that the program reads back to the same fields, bit for bit.\n\n"
           "The file is the old one or the whole new one: the text goes to a temporary file\n"
           "beside it, renamed over it when complete (OSError on failure).")
      .def(
          "to_dict",
          [](const dk::Inputs& in) {
            py::dict d;
            for (const dk::InputField& f : dk::kInputFields)
              if (f.member != nullptr) d[py::str(std::string(f.name))] = in.get(f);
            return d;
          },
          "The 35 named fields in file order.")
      .def(
          "is_null",
          [](const dk::Inputs& in, const std::string& name) {
            return !in.stored(input_field(name));
          },
          py::arg("name"), "Whether the field's line holds a null value.")
      .def_static("fields", &input_field_names, "The names of the 35 fields, in file order.");
}

// Comparison, hashing, copying, pickling and the text forms, all through the file's text.
void def_protocols(py::class_<dk::Inputs>& inputs) {
  inputs.def("__eq__", [](const dk::Inputs& a, const dk::Inputs& b) { return same_inputs(a, b); })
      .def("__hash__", [](const dk::Inputs& in) { return py::hash(py::bytes(input_text(in))); })
      .def("__copy__", [](const dk::Inputs& in) { return in; })
      .def("__deepcopy__", [](const dk::Inputs& in, const py::object&) { return in; })
      .def("__getattr__",
           [](const dk::Inputs&, const std::string& name) -> py::object {
             throw py::attribute_error(unknown_inputs_attribute_message(name));
           })
      .def("__repr__", &inputs_repr)
      // Pickling at every protocol: (a function of the package that reads the text, (the
      // text,)), so that no protocol makes the instance with object.__new__, which a
      // pybind11 class does not allow. (A function of _core cannot be pickled by name.)
      .def("__reduce__", [](const dk::Inputs& in) {
        return py::make_tuple(py::module_::import("dravenkoltar").attr("_inputs_from_pickle"),
                              py::make_tuple(py::bytes(input_text(in))));
      });
}

// Each named field as a read-only attribute (inputs.TEMP).
void def_fields(py::class_<dk::Inputs>& inputs) {
  for (const dk::InputField& f : dk::kInputFields) {
    if (f.member == nullptr) continue;
    const dk::InputField* field = &f;
    inputs.def_property_readonly(std::string(f.name).c_str(),
                                 [field](const dk::Inputs& in) { return in.get(*field); });
  }
}

}  // namespace

const dk::InputField& input_field(const std::string& name) {
  const dk::InputField* f = dk::find_input_field(name);
  if (f == nullptr || f->member == nullptr) raise_key_error(unknown_field_message(name));
  return *f;
}

dk::Inputs with_overrides(const dk::Inputs& base, const py::kwargs& overrides) {
  dk::Inputs in = base;
  for (auto [key, value] : overrides) {
    const std::string name = key.cast<std::string>();
    in.set(input_field(name), as_double(value, name));
  }
  return in;
}

std::vector<std::pair<std::string, std::string>> input_warnings(const dk::Inputs& in) {
  // --check's value rules on the record that the first reading leaves, in line order.
  std::vector<dk::ValueWarning> warnings = dk::check_values(in.first_reading());
  std::stable_sort(warnings.begin(), warnings.end(),
                   [](const dk::ValueWarning& a, const dk::ValueWarning& b) {
                     return a.field->line < b.field->line;
                   });
  std::vector<std::pair<std::string, std::string>> out;
  for (const dk::ValueWarning& w : warnings) {
    bool seen = false;
    for (const auto& [field, message] : out) seen = seen || field == w.field->name;
    if (!seen) out.emplace_back(std::string(w.field->name), w.message);
  }
  return out;
}

void register_inputs(py::module_& m) {
  py::class_<dk::Inputs> inputs(
      m, "Inputs", R"(The 37 lines of an input file, as the program's reader stores them.

The 35 named fields are read-only attributes (inputs.TEMP); replace() makes a changed
copy. A line that holds a null value stores nothing, as in the program; is_null() says
which.)");
  def_constructors(inputs);
  def_methods(inputs);
  def_protocols(inputs);
  def_fields(inputs);
  m.def(
      "_inputs_from_pickle",
      [](const py::bytes& b) { return inputs_from_bytes(b.cast<std::string>(), "<pickle>"); },
      py::arg("text"));
}

}  // namespace dk::python
