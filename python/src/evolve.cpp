// _evolve: a trajectory integrated by the evolve layer, its columns as NumPy arrays; and
// _evolve_columns, the columns that dravenkoltar-evolve writes.
//
// The stops, rows, start's δ and path come in the program's own text forms ("Mg=0.1",
// "Mg=0.9,0.7", "D25MG=5", "D25MG=-0.3", the path table), read by the library's parsers, so that
// every option means what it means to dravenkoltar-evolve and a bad one is a ValueError with the
// library's message.
#include <pybind11/numpy.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bindings.h"
#include "core/error.h"
#include "core/fpu_precision.h"
#include "evolve/evolve.h"
#include "evolve_options.h"
#include "owned_array.h"
#include "parallel.h"

namespace py = pybind11;
namespace ev = dk::evolve;

namespace dk::python {

ev::Options options_of(const std::vector<std::string>& stops, const std::optional<double>& every,
                       const std::optional<std::int64_t>& points,
                       const std::vector<std::string>& at, const std::vector<std::string>& delta0,
                       const std::optional<double>& cooling, const std::optional<std::string>& path,
                       const std::string& path_name, const std::optional<double>& rtol,
                       bool backward, const std::string& method) {
  ev::Options o;
  o.backward = backward;
  o.method = ev::parse_method(method);
  for (const std::string& s : stops) o.stops.push_back(ev::parse_stop(s, backward));
  for (const std::string& a : at) ev::add_rows(o, a);
  for (const std::string& d : delta0) ev::add_delta_start(o, d);
  if (path) o.path = ev::parse_path(*path, path_name);
  o.cooling = cooling;
  ev::check_has_stop(o);
  if (every) o.every = ev::every_seconds(*every);
  if (points) o.points = ev::points_count(*points);
  if (rtol) o.rtol = *rtol;
  return o;
}

void set_melt(ev::Options& o, const std::string& melt, const std::optional<std::int64_t>& cells) {
  o.melt = ev::parse_melt(melt);
  // Beyond an int it is out of range all the same.
  if (cells)
    o.cells = static_cast<int>(std::clamp<std::int64_t>(*cells, -1, ev::kMaxMeltCells + 1));
}

namespace {

using Columns = std::array<std::vector<double>, ev::kAllColumnCount>;

// A zoned melt's profiles: each quantity's values at every row, the cells of a row
// together (ev::kProfileQuantities).
using Profiles = std::array<std::vector<double>, ev::kProfileQuantities.size()>;

// Integrates with the interpreter lock released, every column growing in its own buffer.
// The signal handlers run in this thread, with the lock held, ten times a second at most:
// a long trajectory stops at its next row or solver step after Ctrl-C, and this returns
// false with the handler's exception set. Throws BadOptions.
bool integrate(const dk::Inputs& start, ev::Options o, ev::Result& result, Columns& columns,
               Profiles* profiles) {
  py::gil_scoped_release nogil;
  dk::set_double_precision();  // for whichever thread calls
  // At every row and before every solver step: a run that writes few rows is interrupted
  // as soon.
  SignalCheck check_signals;
  o.each_step = [&check_signals] { check_signals(); };
  if (profiles)
    o.profile = [profiles](double, const std::vector<ev::ProfileCell>& cells) {
      for (const ev::ProfileCell& c : cells) {
        const auto values = ev::profile_values(c);
        for (std::size_t i = 0; i < values.size(); ++i) (*profiles)[i].push_back(values[i]);
      }
    };
  const int count = ev::table_columns(o);
  try {
    result = ev::evolve(start, o, [&](const ev::Row& row) {
      for (int c = 0; c < count; ++c) columns[c].push_back(row[c]);
      check_signals();
    });
  } catch (const Interrupted&) {
    // Not a translation: the handler's exception is already set, and stays set until
    // the lock is back.
    return false;
  }
  return true;
}

// (names, arrays) of the columns; the buffers become the NumPy arrays without a copy.
std::pair<py::list, py::list> column_arrays(Columns& columns, int count) {
  py::list names, arrays;
  for (int c = 0; c < count; ++c) {
    names.append(std::string(ev::column_info(c).name));
    arrays.append(owned_array(std::move(columns[c])));
  }
  return {names, arrays};
}

py::dict solver_statistics(const ev::Result& result) {
  py::dict stats;
  stats["steps"] = result.solver.steps;
  stats["model_evaluations"] = result.model_evaluations;
  stats["jacobian_evaluations"] = result.solver.jacobian_evaluations;
  stats["error_test_failures"] = result.solver.error_test_failures;
  stats["nonlinear_failures"] = result.solver.nonlinear_failures;
  stats["method_changes"] = result.method_changes;
  return stats;
}

// The trajectory from `start`: (names, arrays, stopped_by, limited, statistics, the start's
// value warnings, the rows and stops not reached, the warning that the melt is not well
// mixed or None, the profiles as {name: values} or None). `melt` is --melt's text, `cells`
// --cells'. A bad option is a ValueError, a solver failure a RuntimeError (errors.h).
py::tuple evolve(const dk::Inputs& start, const std::vector<std::string>& stops,
                 const std::optional<double>& every, const std::optional<std::int64_t>& points,
                 const std::vector<std::string>& at, const std::vector<std::string>& delta0,
                 const std::optional<double>& cooling, const std::optional<std::string>& path,
                 const std::string& path_name, const std::optional<double>& rtol, bool backward,
                 const std::string& method, const std::string& melt,
                 const std::optional<std::int64_t>& cells, bool profiles) {
  ev::Result result;
  auto columns = std::make_unique<Columns>();
  auto profile = profiles ? std::make_unique<Profiles>() : nullptr;
  ev::Options o = options_of(stops, every, points, at, delta0, cooling, path, path_name, rtol,
                             backward, method);
  set_melt(o, melt, cells);
  // Asked for with a well-mixed melt: refused as --profiles is.
  if (profiles && o.melt != ev::Melt::Diffusion)
    throw ev::BadOptions("--profiles needs --melt diffusion");
  const int count = ev::table_columns(o);
  if (!integrate(start, o, result, *columns, profile.get())) throw py::error_already_set();
  if (result.ending == ev::Ending::SolverFailed) {
    char when[64];
    std::snprintf(when, sizeof when, "%.17g", result.time);
    throw dk::SolverFailure(std::string("the solver failed at t = ") + when +
                            " s: " + result.reason);
  }
  auto [names, arrays] = column_arrays(*columns, count);
  py::list warnings;
  for (const std::string& w : result.warnings) warnings.append(w);
  py::object mixing = py::none();
  if (!result.mixing_warning.empty()) mixing = py::str(result.mixing_warning);
  py::object profile_arrays = py::none();
  if (profile) {
    py::dict p;
    for (std::size_t i = 0; i < ev::kProfileQuantities.size(); ++i)
      p[py::str(std::string(ev::kProfileQuantities[i]))] = owned_array(std::move((*profile)[i]));
    profile_arrays = p;
  }
  return py::make_tuple(names, arrays, result.reason, result.ending == ev::Ending::OutOfLimits,
                        solver_statistics(result), warnings, result.not_reached, mixing,
                        profile_arrays);
}

// (name, unit, meaning, "trajectory", input line or 0) of each column, in row order, from
// the table that dravenkoltar-evolve writes them by: a well-mixed melt's, then the surface's
// of --melt diffusion.
py::list trajectory_columns() {
  py::list out;
  for (int k = 0; k < ev::kAllColumnCount; ++k) {
    const ev::ColumnInfo& c = ev::column_info(k);
    const dk::InputField* f = dk::find_input_field(c.name);
    out.append(py::make_tuple(std::string(c.name), std::string(c.unit), std::string(c.meaning),
                              "trajectory", f && f->member ? f->line : 0));
  }
  return out;
}

}  // namespace

void register_evolve(py::module_& m) {
  m.def("_evolve", &evolve, py::arg("inputs"), py::arg("stops"), py::arg("every"),
        py::arg("points"), py::arg("at"), py::arg("delta0"), py::arg("cooling"), py::arg("path"),
        py::arg("path_name"), py::arg("rtol"), py::arg("backward"), py::arg("method"),
        py::arg("melt"), py::arg("cells"), py::arg("profiles"));
  m.def("_evolve_columns", &trajectory_columns);
}

}  // namespace dk::python
