// _ablate: the diffusion-ablation model of one tracer or a pair, its columns and profiles
// as NumPy arrays; and _ablate_columns, the columns that dravenkoltar-ablate writes.
//
// A tracer comes as the bytes of its file, read by the library's reader, or as its seven
// fields by name, checked by the library's rules; the stop as evolve's stops come
// (evolve_options.h: the program's text, "t=60", or a name and a number). A bad one is a
// ValueError with the library's message.
#include <pybind11/numpy.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "ablate/ablate.h"
#include "bindings.h"
#include "core/error.h"
#include "core/fpu_precision.h"
#include "core/program_exit.h"
#include "errors.h"
#include "evolve_options.h"
#include "parallel.h"
#include "solver_stats.h"

namespace py = pybind11;
namespace ab = dk::ablate;

namespace dk::python {
namespace {

// A tracer from the bytes of a file or from a dict of its seven fields.
ab::AblateFile tracer_of(const py::object& source, const std::string& name) {
  if (py::isinstance<py::bytes>(source))
    return ab::parse_ablate_file(source.cast<std::string>(), name);
  const py::dict fields = source.cast<py::dict>();
  std::vector<std::string> names;
  for (const ab::AblateField& f : ab::kAblateFields) names.emplace_back(f.name);
  for (const auto& [key, value] : fields) {
    const std::string k = py::str(key);
    if (std::find(names.begin(), names.end(), k) == names.end())
      throw BadInput(unknown_message(name + " field", k, names));
  }
  for (const std::string& n : names)
    if (!fields.contains(n)) throw BadInput(name + " has no field " + n);
  ab::AblateFile f;
  f.finish_minutes = fields["FINISHMIN"].cast<double>();
  f.diffusivity = fields["D"].cast<double>();
  f.radius = fields["RADIUS"].cast<double>();
  f.ablation_rate = fields["ABLATIONRATE"].cast<double>();
  f.beta = fields["BETA"].cast<double>();
  f.time_step = fields["DTAU"].cast<double>();
  f.report_interval = fields["REPORTINTERVAL"].cast<std::int64_t>();
  ab::check_fields(f, name, ab::FieldNaming::ByName);
  return f;
}

// Rows and profiles, each growing in its own buffers.
struct Tables {
  std::array<std::vector<double>, ab::kColumnCount> columns;
  std::vector<double> r, light, heavy;  // rows x (cells + 1), row by row
  std::size_t points = 0;               // cells + 1
};

// Runs with the interpreter lock released; false when Ctrl-C interrupted it (the handler's
// exception is then set). Throws BadInput.
bool integrate(const ab::AblateFile& light, const std::optional<ab::AblateFile>& heavy,
               ab::Options o, bool profiles, ab::Result& result, Tables& t) {
  py::gil_scoped_release nogil;
  dk::set_double_precision();
  // At every row and before every solver step: a run that writes few rows is interrupted
  // as soon.
  SignalCheck check_signals;
  o.each_step = [&check_signals] { check_signals(); };
  const int columns = heavy ? ab::kColumnCount : ab::kLightColumns;
  ab::ProfileSink to_profiles;
  if (profiles)
    to_profiles = [&](const ab::Profile& p) {
      t.points = p.r.size();
      t.r.insert(t.r.end(), p.r.begin(), p.r.end());
      t.light.insert(t.light.end(), p.light.begin(), p.light.end());
      t.heavy.insert(t.heavy.end(), p.heavy.begin(), p.heavy.end());
    };
  try {
    result = ab::ablate(
        light, heavy, o,
        [&](const ab::Row& row) {
          for (int c = 0; c < columns; ++c) t.columns[c].push_back(row[c]);
          check_signals();
        },
        to_profiles);
  } catch (const Interrupted&) {
    // Not a translation: the handler's exception is already set, and stays set until
    // the lock is back.
    return false;
  }
  return true;
}

py::array_t<double> matrix(const std::vector<double>& values, std::size_t points) {
  const auto rows = static_cast<py::ssize_t>(points == 0 ? 0 : values.size() / points);
  py::array_t<double> a({rows, static_cast<py::ssize_t>(points)});
  std::copy(values.begin(), values.end(), a.mutable_data());
  return a;
}

// The options of a run as the package sets them (_core.AblateOptions); the defaults are
// dravenkoltar-ablate's.
struct AblateOptions {
  std::optional<StopOption> stop;  // the file's finish time without one
  std::optional<std::int64_t> cells;
  std::optional<double> rtol;
  bool profiles = false;
  std::optional<std::int64_t> every;  // a row at every every-th report interval
};

// What _ablate gives the package (_core.AblateResult).
struct AblateResult {
  py::list names, arrays;  // the columns in table order, float64
  std::string stopped_by;  // the stop reached, or with `limited` the limit's reason
  bool limited = false;
  py::dict stats;                     // solver_stats()
  std::vector<std::string> warnings;  // before the first row: a beta below 0.01
  py::object profiles = py::none();   // {"R", "C", "C_HEAVY": rows x (cells + 1)}
};

// The library's options of a run of `light`, checked. Throws BadInput.
ab::Options run_options(const AblateOptions& given, const ab::AblateFile& light) {
  ab::Options o;
  if (given.stop)
    o.stop = given.stop->value ? ab::stop_of(given.stop->text, given.stop->value)
                               : ab::parse_stop(given.stop->text);
  if (given.cells) {
    const std::int64_t n = *given.cells;
    if (n < ab::kMinCells || n > ab::kMaxCells)
      throw BadInput("cells must be a whole number from " + std::to_string(ab::kMinCells) + " to " +
                     std::to_string(ab::kMaxCells) + ", not " + std::to_string(n));
    o.cells = static_cast<int>(n);
  }
  if (given.rtol) o.rtol = *given.rtol;
  if (given.every) {
    if (*given.every < 1)
      throw BadInput("every must be a whole number from 1, not " + std::to_string(*given.every));
    o.every = *given.every;
  }
  ab::check_options(o, light);
  return o;
}

// The run's rows, profiles and ending as the package takes them.
AblateResult ablation_result(const ab::Result& result, const Tables& t, bool pair, bool profiles) {
  AblateResult out;
  const int columns = pair ? ab::kColumnCount : ab::kLightColumns;
  for (int c = 0; c < columns; ++c) {
    out.names.append(std::string(ab::kColumns[c].name));
    out.arrays.append(
        py::array_t<double>(static_cast<py::ssize_t>(t.columns[c].size()), t.columns[c].data()));
  }
  out.stopped_by = result.reason;
  out.limited = result.ending == ab::Ending::OutOfLimits;
  out.stats = solver_stats({{"cells", result.cells}}, result.solver,
                           {"rate_evaluations", result.rate_evaluations}, {});
  out.warnings = result.warnings;
  if (profiles) {
    py::dict p;
    p["R"] = matrix(t.r, t.points);
    p["C"] = matrix(t.light, t.points);
    if (pair) p["C_HEAVY"] = matrix(t.heavy, t.points);
    out.profiles = p;
  }
  return out;
}

// A run of the light tracer, and of the heavy one when it is not None. What cannot
// describe a run is a ValueError, a solver failure a RuntimeError (errors.h); Ctrl-C
// raises the handler's exception.
AblateResult ablate(const py::object& light_source, const std::string& light_name,
                    const py::object& heavy_source, const std::string& heavy_name,
                    const AblateOptions& given) {
  const ab::AblateFile light = tracer_of(light_source, light_name);
  std::optional<ab::AblateFile> heavy;
  if (!heavy_source.is_none()) {
    heavy = tracer_of(heavy_source, heavy_name);
    ab::check_pair(light, *heavy, light_name, heavy_name);
  }
  const ab::Options o = run_options(given, light);
  ab::Result result;
  Tables t;
  if (!integrate(light, heavy, o, given.profiles, result, t)) throw py::error_already_set();
  if (result.ending == ab::Ending::SolverFailed) {
    char when[64];
    std::snprintf(when, sizeof when, "%.17g", result.time);
    throw dk::SolverFailure(std::string("the solver failed at t = ") + when +
                            " s: " + result.reason);
  }
  return ablation_result(result, t, heavy.has_value(), given.profiles);
}

void def_ablate_classes(py::module_& m) {
  using O = AblateOptions;
  py::class_<O>(m, "AblateOptions", R"(The options of a diffusion-ablation run, as the package
sets them for _ablate; the defaults are dravenkoltar-ablate's.)")
      .def(py::init<>())
      .def_readwrite("stop", &O::stop, "a Stop, or None for the file's finish time")
      .def_readwrite("cells", &O::cells, "the grid's cells, or None")
      .def_readwrite("rtol", &O::rtol, "the solver's relative tolerance, or None")
      .def_readwrite("profiles", &O::profiles, "the concentrations at every row too")
      .def_readwrite("every", &O::every, "a row at every N-th report interval, or None: each")
      .def("__repr__", [](const py::object& self) {
        return fields_repr("AblateOptions", self, py::cast(O{}),
                           {"stop", "cells", "rtol", "profiles", "every"});
      });
  using R = AblateResult;
  py::class_<R>(m, "AblateResult", "What _ablate gives the package: the rows and their end.")
      .def_readonly("names", &R::names, "the columns' names, in table order")
      .def_readonly("arrays", &R::arrays, "the columns' float64 arrays, as names orders them")
      .def_readonly("stopped_by", &R::stopped_by, "the stop reached, or the limit's reason")
      .def_readonly("limited", &R::limited, "whether the run left the model's limits")
      .def_readonly("stats", &R::stats, "the solver's counts")
      .def_readonly("warnings", &R::warnings, "what the run warns of before its first row")
      .def_readonly("profiles", &R::profiles, "{name: rows x (cells + 1)}, or None");
}

// (name, unit, meaning) of each column, in row order.
py::list ablate_columns() {
  py::list out;
  for (const ab::ColumnInfo& c : ab::kColumns)
    out.append(py::make_tuple(std::string(c.name), std::string(c.unit), std::string(c.meaning)));
  return out;
}

}  // namespace

void register_ablate(py::module_& m) {
  def_ablate_classes(m);
  m.def("_ablate", &ablate, py::arg("light"), py::arg("light_name"), py::arg("heavy"),
        py::arg("heavy_name"), py::arg("options"));
  m.def("_ablate_columns", &ablate_columns);
}

}  // namespace dk::python
