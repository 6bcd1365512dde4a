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
#include <string>
#include <tuple>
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

// What _evolve_many gives the package (_core.EvolveManyResult): the table and how each run
// of it ended, by its RUN.
struct RunsResult {
  py::list names, arrays;  // RUN (int64), the varied fields, the trajectory's columns
  std::uint64_t runs = 0;  // of the whole grid
  py::dict stopped_by, limited, not_reached;
  std::vector<std::string> warnings;  // the runs' value and mixing warnings
};

// How the runs ended, each under its RUN in run order; the warnings that the melt is not
// well mixed after the value warnings, each naming its run.
void add_endings(const ev::CollectedRuns& runs, RunsResult& out) {
  for (const auto& r : runs.ended) {
    const py::int_ run(r.run_number);
    out.stopped_by[run] = r.result.reason;
    out.limited[run] = r.result.ending == ev::Ending::OutOfLimits;
    out.not_reached[run] = r.result.not_reached;
  }
  out.warnings = runs.warnings;
  for (const auto& r : runs.ended)
    if (!r.result.mixing_warning.empty())
      out.warnings.push_back(r.name + ": " + r.result.mixing_warning);
}

// The trajectories. Bad options are a ValueError (the first run whose start they cannot
// describe named first); a run whose solver failed a RuntimeError naming it, once every
// run has ended (errors.h); Ctrl-C (a signal handler that raises) or an exception of
// `progress` stops the runs and is raised.
RunsResult evolve_many(const dk::Inputs& base, const std::vector<std::string>& names,
                       const py::list& arrays, bool grid, const py::object& jobs_arg,
                       std::uint64_t shard_k, std::uint64_t shard_n, const EvolveOptions& given,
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
  const ev::Options o = options_of(given);
  if (given.profiles) throw ev::BadOptions("profiles are evolve's only, not evolve_many's");
  ev::CollectedRuns runs(set, ev::table_columns(o));
  ev::check_fields_with_path(plan.fields, o);
  run_without_lock(
      [&](const KeepGoing& keep_going) { (void)ev::run_many(set, o, runs, jobs, keep_going); },
      progress, block.count);
  for (const auto& r : runs.ended)
    if (r.result.ending == ev::Ending::SolverFailed)
      throw dk::SolverFailure(r.name + ": " + ev::ending_text(r.result));
  RunsResult out;
  out.runs = plan.total;
  add_endings(runs, out);
  std::tie(out.names, out.arrays) = table_arrays(plan, runs);
  return out;
}

void def_runs_result(py::module_& m) {
  using R = RunsResult;
  py::class_<R>(m, "EvolveManyResult", "What _evolve_many gives the package: the runs' table.")
      .def_readonly("names", &R::names, "the columns' names: RUN, the varied fields, the rest")
      .def_readonly("arrays", &R::arrays, "the columns' arrays, as names orders them")
      .def_readonly("runs", &R::runs, "the runs of the whole grid")
      .def_readonly("stopped_by", &R::stopped_by, "{RUN: the stop reached or the reason}")
      .def_readonly("limited", &R::limited, "{RUN: whether the model left its limits}")
      .def_readonly("not_reached", &R::not_reached, "{RUN: the rows and stops not reached}")
      .def_readonly("warnings", &R::warnings, "the runs' warnings, each text once");
}

}  // namespace

void register_evolve_many(py::module_& m) {
  def_runs_result(m);
  m.def("_evolve_many", &evolve_many, py::arg("inputs"), py::arg("names"), py::arg("arrays"),
        py::arg("grid"), py::arg("jobs"), py::arg("shard_k"), py::arg("shard_n"),
        py::arg("options"), py::arg("progress"));
}

}  // namespace dk::python
