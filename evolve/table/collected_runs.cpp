#include "evolve/table/collected_runs.h"

#include "evolve/table/runs_table.h"

namespace dk::evolve {
namespace {

// A run's rows, column by column, until the run is closed.
class ColumnRows final : public RunRows {
 public:
  explicit ColumnRows(int columns) : columns(static_cast<std::size_t>(columns)) {}
  void row(const Row& row) override {
    for (std::size_t c = 0; c < columns.size(); ++c) columns[c].push_back(row[c]);
  }
  std::vector<std::vector<double>> columns;
};

}  // namespace

CollectedRuns::CollectedRuns(const RunSet& runs, int columns)
    : own(own_run_columns(runs.fields).size()),
      columns(static_cast<std::size_t>(columns)),
      runs_(runs),
      own_fields_(own_run_columns(runs.fields)) {}

std::unique_ptr<RunRows> CollectedRuns::open(std::uint64_t, const double*) {
  return std::make_unique<ColumnRows>(static_cast<int>(columns.size()));
}

void CollectedRuns::close(std::uint64_t i, RunRows& rows, const Result& result,
                          const double* values) {
  const auto& run = static_cast<ColumnRows&>(rows).columns;
  const std::size_t n = run[0].size();
  const auto number = static_cast<std::int64_t>(i + 1);
  run_numbers.insert(run_numbers.end(), n, number);
  for (std::size_t o = 0; o < own_fields_.size(); ++o)
    own[o].insert(own[o].end(), n, values[own_fields_[o]]);
  for (std::size_t c = 0; c < columns.size(); ++c)
    columns[c].insert(columns[c].end(), run[c].begin(), run[c].end());
  std::string name = run_name(runs_, i, values);
  for (std::string& w : seen_.fresh(name, result)) warnings.push_back(std::move(w));
  for (const std::string& w : own_warnings(result)) warnings.push_back(name + ": " + w);
  ended.push_back({number, std::move(name), result});
}

}  // namespace dk::evolve
