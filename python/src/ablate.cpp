// _ablate: the diffusion-ablation model of one tracer or a pair, its columns and profiles
// as NumPy arrays; and _ablate_columns, the columns that dravenkoltar-ablate writes.
//
// A tracer comes as the bytes of its file, read by the library's reader, or as its seven
// fields by name, checked by the library's rules; the stop comes in the program's text
// form ("t=60", "F=0.5"). A bad one is a ValueError with the library's message.
#include <pybind11/numpy.h>

#include <array>
#include <cmath>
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
#include "parallel.h"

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

// (names, arrays, stopped_by, limited, statistics, warnings, profiles or None). What
// cannot describe a run is a ValueError, a solver failure a RuntimeError (errors.h).
py::tuple ablate(const py::object& light_source, const std::string& light_name,
                 const py::object& heavy_source, const std::string& heavy_name,
                 const std::optional<std::string>& stop, const std::optional<std::int64_t>& cells,
                 const std::optional<double>& rtol, bool profiles) {
  ab::Result result;
  Tables t;
  const ab::AblateFile light = tracer_of(light_source, light_name);
  std::optional<ab::AblateFile> heavy;
  if (!heavy_source.is_none()) {
    heavy = tracer_of(heavy_source, heavy_name);
    ab::check_pair(light, *heavy, light_name, heavy_name);
  }
  ab::Options o;
  if (stop) o.stop = ab::parse_stop(*stop);
  if (cells) {
    if (*cells < ab::kMinCells || *cells > ab::kMaxCells)
      throw BadInput("cells must be a whole number from " + std::to_string(ab::kMinCells) + " to " +
                     std::to_string(ab::kMaxCells) + ", not " + std::to_string(*cells));
    o.cells = static_cast<int>(*cells);
  }
  if (rtol) o.rtol = *rtol;
  ab::check_options(o, light);
  if (!integrate(light, heavy, o, profiles, result, t)) throw py::error_already_set();
  if (result.ending == ab::Ending::SolverFailed) {
    char when[64];
    std::snprintf(when, sizeof when, "%.17g", result.time);
    throw dk::SolverFailure(std::string("the solver failed at t = ") + when +
                            " s: " + result.reason);
  }
  const int columns = heavy ? ab::kColumnCount : ab::kLightColumns;
  py::list names, arrays;
  for (int c = 0; c < columns; ++c) {
    names.append(std::string(ab::kColumns[c].name));
    arrays.append(
        py::array_t<double>(static_cast<py::ssize_t>(t.columns[c].size()), t.columns[c].data()));
  }
  py::dict stats;
  stats["cells"] = result.cells;
  stats["steps"] = result.solver.steps;
  stats["rate_evaluations"] = result.rate_evaluations;
  stats["jacobian_evaluations"] = result.solver.jacobian_evaluations;
  stats["error_test_failures"] = result.solver.error_test_failures;
  stats["nonlinear_failures"] = result.solver.nonlinear_failures;
  py::object profile = py::none();
  if (profiles) {
    py::dict p;
    p["R"] = matrix(t.r, t.points);
    p["C"] = matrix(t.light, t.points);
    if (heavy) p["C_HEAVY"] = matrix(t.heavy, t.points);
    profile = p;
  }
  py::list warnings;
  for (const std::string& w : result.warnings) warnings.append(w);
  return py::make_tuple(names, arrays, result.reason, result.ending == ab::Ending::OutOfLimits,
                        stats, warnings, profile);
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
  m.def("_ablate", &ablate, py::arg("light"), py::arg("light_name"), py::arg("heavy"),
        py::arg("heavy_name"), py::arg("stop"), py::arg("cells"), py::arg("rtol"),
        py::arg("profiles"));
  m.def("_ablate_columns", &ablate_columns);
}

}  // namespace dk::python
