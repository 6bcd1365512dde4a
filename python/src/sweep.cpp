// _sweep: the table of a sweep as NumPy arrays, its cases evaluated on worker threads;
// and _evaluate_only, the same cases' evaluations and nothing else.
//
// The sweep's own tables order and name the cases and columns (GridCases, shard_block,
// result_columns, own_columns), so that every value is that of dravenkoltar-sweep's table
// for the same cases, bit for bit, for any number of threads.
#include <pybind11/numpy.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bindings.h"
#include "core/block_scheduler.h"
#include "errors.h"
#include "parallel.h"
#include "sweep/case_evaluator.h"
#include "sweep/cases.h"
#include "sweep/rows.h"
#include "sweep_plan.h"

namespace py = pybind11;

namespace dk::python {
namespace {

// The warnings of dravenkoltar --check, once per field over the sweep's values: for each
// distinct value of each varied field, the state of `base` with that value (a rule between
// two varied fields is checked against the other's value in `base`). Those states hold
// every field of `base` that is not varied, so its warnings come too.
void warn_values(const dk::Inputs& base, const SweepPlan& plan) {
  std::vector<std::pair<std::string, std::string>> first;
  const auto note = [&first](const dk::Inputs& in) {
    for (auto& w : input_warnings(in)) {
      bool seen = false;
      for (const auto& f : first) seen = seen || f.first == w.first;
      if (!seen) first.push_back(std::move(w));
    }
  };
  for (std::size_t j = 0; j < plan.fields.size(); ++j) {
    std::vector<double> values = plan.values[j];
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    dk::Inputs in = base;
    for (const double v : values) {
      in.set(*plan.fields[j], v);
      note(in);
    }
  }
  for (const auto& w : first) warn_input(w.second);
}

// The result columns of the table, in table order: all of them, or those kept and the
// varied fields that are result columns.
std::vector<const dk::sweep::Column*> table_results(
    const SweepPlan& plan, const std::optional<std::vector<std::string>>& keep) {
  std::vector<std::string> known;
  for (const dk::sweep::Column& c : dk::sweep::result_columns()) known.emplace_back(c.name);
  if (keep) {
    for (const std::string& name : *keep)
      if (!dk::sweep::is_result_column(name))
        raise_key_error(unknown_message("sweep column", name, known));
  }
  std::vector<const dk::sweep::Column*> results;
  for (const dk::sweep::Column& c : dk::sweep::result_columns()) {
    bool wanted = !keep || std::find(keep->begin(), keep->end(), c.name) != keep->end();
    for (const dk::InputField* f : plan.fields) wanted = wanted || f->name == c.name;
    if (wanted) results.push_back(&c);
  }
  return results;
}

// The arrays of a sweep's block of cases. The float columns are the rows of one
// allocation, the varied fields first, which NumPy backs with huge pages when it is
// large, so that filling it costs few page faults; each column handed out is a
// contiguous view of its row.
struct SweepTable {
  py::array_t<std::int64_t> case_numbers;
  py::array_t<double> columns;  // (varied.size() + results.size(), count)
  std::int64_t* cases;
  std::vector<double*> varied, results;  // the rows' starts
};

SweepTable make_table(std::uint64_t count, std::size_t varied, std::size_t results) {
  const std::uint64_t width_needed = varied + results;
  if (count >
      static_cast<std::uint64_t>(std::numeric_limits<py::ssize_t>::max()) / 8 / (width_needed + 1))
    throw py::value_error("a sweep of " + std::to_string(count) +
                          " cases is too large to hold in memory; split it with shard=(K, N)");
  const py::ssize_t n = static_cast<py::ssize_t>(count);
  const py::ssize_t width = static_cast<py::ssize_t>(varied + results);
  SweepTable t{py::array_t<std::int64_t>(n), py::array_t<double>({width, n}), nullptr, {}, {}};
  double* block_ptr = t.columns.mutable_data();
  t.cases = t.case_numbers.mutable_data();
  for (std::size_t j = 0; j < varied; ++j)
    t.varied.push_back(block_ptr + static_cast<std::size_t>(j) * count);
  for (std::size_t c = 0; c < results; ++c) t.results.push_back(block_ptr + (varied + c) * count);
  return t;
}

// Fills the table's rows for the shard's cases [first, first + count), on any thread.
class CaseFiller {
 public:
  CaseFiller(const dk::Inputs& base, const SweepPlan& plan, const dk::sweep::Block& block,
             const std::vector<std::size_t>& own,
             const std::vector<const dk::sweep::Column*>& results, const SweepTable& table)
      : plan_(plan),
        shard_first_(block.first),
        own_(own),
        table_(table),
        quantities_(quantities_of(results)),
        cases_(plan),
        evaluator_(base, plan.fields) {}

  void operator()(std::uint64_t first, std::uint64_t cnt) const {
    const std::uint64_t at = shard_first_ + first;  // the first case's index in the sweep
    dk::sweep::CaseBatch batch;
    cases_.take(at, cnt, batch);
    // The block's values row by row in a buffer of the thread, then column by column into
    // the arrays: one write stream per column for the block instead of one per value.
    thread_local std::vector<double> rows;
    const std::size_t k = plan_.fields.size();
    const std::size_t width = quantities_.size();
    rows.resize(cnt * width);
    dk::RunRecord rec;
    for (std::uint64_t i = 0; i < cnt; ++i) {
      evaluator_.evaluate(batch.values.data() + i * k, rec);
      double* row = rows.data() + i * width;
      for (std::size_t c = 0; c < width; ++c) row[c] = quantities_[c].get(rec);
    }
    for (std::uint64_t i = 0; i < cnt; ++i)
      table_.cases[first + i] = static_cast<std::int64_t>(at + i + 1);
    for (std::size_t o = 0; o < own_.size(); ++o)
      for (std::uint64_t i = 0; i < cnt; ++i)
        table_.varied[o][first + i] = batch.values[i * k + own_[o]];
    for (std::size_t c = 0; c < width; ++c) {
      double* out = table_.results[c] + first;
      for (std::uint64_t i = 0; i < cnt; ++i) out[i] = rows[i * width + c];
    }
  }

 private:
  static std::vector<dk::Quantity> quantities_of(
      const std::vector<const dk::sweep::Column*>& results) {
    std::vector<dk::Quantity> quantities;
    for (const dk::sweep::Column* c : results) quantities.push_back(c->quantity);
    return quantities;
  }

  const SweepPlan& plan_;
  const std::uint64_t shard_first_;
  const std::vector<std::size_t>& own_;
  const SweepTable& table_;
  const std::vector<dk::Quantity> quantities_;
  const PlanCases cases_;
  const dk::sweep::CaseEvaluator evaluator_;
};

// (names, arrays) of the table's columns, CASE first.
std::pair<py::list, py::list> table_columns(const SweepPlan& plan,
                                            const std::vector<std::size_t>& own,
                                            const std::vector<const dk::sweep::Column*>& results,
                                            const SweepTable& table) {
  py::list names, arrays;
  names.append("CASE");
  arrays.append(table.case_numbers);
  py::ssize_t row = 0;
  for (const std::size_t j : own) {
    names.append(std::string(plan.fields[j]->name));
    arrays.append(table.columns[py::int_(row++)]);
  }
  for (const dk::sweep::Column* c : results) {
    names.append(std::string(c->name));
    arrays.append(table.columns[py::int_(row++)]);
  }
  return {names, arrays};
}

// The sweep: (names, arrays) of its columns in table order, CASE first (int64, from 1,
// counted over the whole sweep), the varied fields that have their own column, then the
// sweep's result columns (sweep/rows.h); and the number of cases of the whole sweep.
py::tuple sweep(const dk::Inputs& base, const std::vector<std::string>& names,
                const py::list& arrays, bool grid, const py::object& jobs_arg,
                std::uint64_t shard_k, std::uint64_t shard_n,
                const std::optional<std::vector<std::string>>& keep) {
  const unsigned jobs_wanted = checked_jobs(jobs_arg);
  const SweepPlan plan = plan_sweep(names, arrays, grid);
  const dk::sweep::Block block = shard_of(plan, shard_k, shard_n);
  const std::vector<std::size_t> own = dk::sweep::own_columns(plan.fields);
  const std::vector<const dk::sweep::Column*> results = table_results(plan, keep);
  const SweepTable table = make_table(block.count, own.size(), results.size());
  warn_values(base, plan);  // after every check of the arguments
  const CaseFiller fill(base, plan, block, own, results, table);

  const std::uint64_t count = block.count;
  const unsigned jobs = static_cast<unsigned>(std::max<std::uint64_t>(
      1, std::min<std::uint64_t>(jobs_wanted, (count + kBlockCases - 1) / kBlockCases)));
  if (count > 0)
    run_parallel(count, jobs,
                 [&fill](std::uint64_t first, std::uint64_t cnt) { fill(first, cnt); });

  auto [out_names, out_arrays] = table_columns(plan, own, results, table);
  return py::make_tuple(out_names, out_arrays, plan.total);
}

// The evaluations of a sweep's cases and nothing else, for the benchmark that compares a
// sweep's cost with that of its evaluations.
void evaluate_only(const dk::Inputs& base, const std::vector<std::string>& names,
                   const py::list& arrays) {
  SweepPlan plan = plan_sweep(names, arrays, true);
  std::vector<dk::sweep::Axis> axes;
  for (std::size_t j = 0; j < plan.fields.size(); ++j)
    axes.push_back(dk::sweep::Axis::of_values(*plan.fields[j], plan.values[j]));
  const dk::sweep::GridCases cases(std::move(axes));
  const dk::sweep::CaseEvaluator evaluator(base, plan.fields);
  py::gil_scoped_release nogil;
  auto cursor = cases.open(0);
  std::vector<double> v(plan.fields.size());
  dk::RunRecord rec;
  volatile double sink = 0;
  for (std::uint64_t i = 0; i < cases.size(); ++i) {
    cursor->next(v.data());
    evaluator.evaluate(v.data(), rec);
    sink = sink + rec.DRDT;
  }
}

}  // namespace

void register_sweep(py::module_& m) {
  m.def("_sweep", &sweep, py::arg("inputs"), py::arg("names"), py::arg("arrays"), py::arg("grid"),
        py::arg("jobs"), py::arg("shard_k"), py::arg("shard_n"), py::arg("columns"));
  m.def("_evaluate_only", &evaluate_only, py::arg("inputs"), py::arg("names"), py::arg("arrays"));
  m.attr("MAX_JOBS") = static_cast<long long>(dk::kMaxJobs);
}

}  // namespace dk::python
