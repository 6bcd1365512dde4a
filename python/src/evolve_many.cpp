// _evolve_many: the trajectories of many starts, the base state with a few fields set to
// each run's values (a grid or zipped arrays, as a sweep's cases), integrated on worker
// threads by the evolve layer's runs (evolve/many_runs.h) and handed out as one table of
// NumPy arrays with a RUN column.
//
// Every run's rows are those of dravenkoltar-evolve for the same start and options, bit
// for bit, and the table is that of the program's --set axes for the same runs, for any
// number of threads.
#include <pybind11/numpy.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bindings.h"
#include "core/error.h"
#include "evolve/ending_text.h"
#include "evolve/field_settings.h"
#include "evolve/many_runs.h"
#include "evolve/table/collected_runs.h"
#include "evolve/table/runs_table.h"
#include "evolve_options.h"
#include "owned_array.h"
#include "parallel.h"
#include "sweep_plan.h"

namespace py = pybind11;
namespace ev = dk::evolve;

namespace dk::python {
namespace {

// (names, arrays) of the table: RUN (int64), the varied fields that are no trajectory
// column, then the trajectory's columns; the buffers become the arrays without a copy.
std::pair<py::list, py::list> table_arrays(const SweepPlan& plan, ev::CollectedRuns& runs) {
  py::list names, arrays;
  names.append("RUN");
  arrays.append(owned_array(std::move(runs.run_numbers)));
  const std::vector<std::size_t> own = ev::own_run_columns(plan.fields);
  for (std::size_t o = 0; o < own.size(); ++o) {
    names.append(std::string(plan.fields[own[o]]->name));
    arrays.append(owned_array(std::move(runs.own[o])));
  }
  for (std::size_t c = 0; c < runs.columns.size(); ++c) {
    names.append(std::string(ev::column_info(static_cast<int>(c)).name));
    arrays.append(owned_array(std::move(runs.columns[c])));
  }
  return {names, arrays};
}

// The trajectories: (names, arrays, the number of runs of the whole grid, each run's
// (RUN, stopped_by, limited) in run order, the runs' value warnings). Bad options are a
// ValueError (the first run whose start they cannot describe named first); a run whose
// solver failed a RuntimeError naming it, once every run has ended (errors.h); Ctrl-C (a
// signal handler that raises) or an exception of `progress` stops the runs and is raised.
py::tuple evolve_many(const dk::Inputs& base, const std::vector<std::string>& names,
                      const py::list& arrays, bool grid, const py::object& jobs_arg,
                      std::uint64_t shard_k, std::uint64_t shard_n,
                      const std::vector<std::string>& stops, const std::optional<double>& every,
                      const std::optional<std::int64_t>& points, const std::vector<std::string>& at,
                      const std::vector<std::string>& delta0, const std::optional<double>& cooling,
                      const std::optional<std::string>& path, const std::string& path_name,
                      const std::optional<double>& rtol, bool backward, const std::string& method,
                      const std::string& melt, const std::optional<std::int64_t>& cells,
                      const py::object& progress) {
  const unsigned jobs = checked_jobs(jobs_arg);
  const SweepPlan plan = plan_sweep(names, arrays, grid);
  const dk::sweep::Block block = shard_of(plan, shard_k, shard_n);
  const PlanCases cases(plan);
  const ev::RunSet set{&base, plan.fields,
                       [&cases](std::uint64_t i, double* values) {
                         dk::sweep::CaseBatch batch;
                         cases.take(i, 1, batch);
                         std::copy(batch.values.begin(), batch.values.end(), values);
                       },
                       block.first, block.count};
  ev::Options o = options_of(stops, every, points, at, delta0, cooling, path, path_name, rtol,
                             backward, method);
  set_melt(o, melt, cells);
  ev::CollectedRuns runs(set, ev::table_columns(o));
  ev::check_fields_with_path(plan.fields, o);
  run_without_lock(
      [&](const KeepGoing& keep_going) { (void)ev::run_many(set, o, runs, jobs, keep_going); },
      progress, block.count);
  for (const auto& r : runs.ended)
    if (r.result.ending == ev::Ending::SolverFailed)
      throw dk::SolverFailure(r.name + ": " + ev::ending_text(r.result));

  py::list endings;
  for (const auto& r : runs.ended)
    endings.append(py::make_tuple(r.run_number, r.result.reason,
                                  r.result.ending == ev::Ending::OutOfLimits,
                                  r.result.not_reached));
  py::list warnings;
  for (const std::string& w : runs.warnings) warnings.append(w);
  // Each run's own: a well-mixed melt whose beta Pe exceeds 0.1.
  for (const auto& r : runs.ended)
    if (!r.result.mixing_warning.empty()) warnings.append(r.name + ": " + r.result.mixing_warning);
  auto [out_names, out_arrays] = table_arrays(plan, runs);
  return py::make_tuple(out_names, out_arrays, plan.total, endings, warnings);
}

}  // namespace

void register_evolve_many(py::module_& m) {
  m.def("_evolve_many", &evolve_many, py::arg("inputs"), py::arg("names"), py::arg("arrays"),
        py::arg("grid"), py::arg("jobs"), py::arg("shard_k"), py::arg("shard_n"), py::arg("stops"),
        py::arg("every"), py::arg("points"), py::arg("at"), py::arg("delta0"), py::arg("cooling"),
        py::arg("path"), py::arg("path_name"), py::arg("rtol"), py::arg("backward"),
        py::arg("method"), py::arg("melt"), py::arg("cells"), py::arg("progress"));
}

}  // namespace dk::python
