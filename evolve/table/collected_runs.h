// The rows of many runs gathered into columns in run order (evolve/table/runs_table.h names
// them): what the Python module hands out as arrays.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "evolve/many_runs.h"

namespace dk::evolve {

class CollectedRuns final : public RunsReceiver {
 public:
  // The first `columns` columns of the rows (table_columns of the runs' options).
  CollectedRuns(const RunSet& runs, int columns = kColumnCount);

  std::unique_ptr<RunRows> open(std::uint64_t i, const double* values) override;
  void write_part(std::uint64_t, RunRows&) override {}
  void close(std::uint64_t i, RunRows& rows, const Result& result, const double* values) override;

  // A row's RUN (from 1), its own columns' values (own_run_columns order) and its
  // trajectory columns.
  std::vector<std::int64_t> run_numbers;
  std::vector<std::vector<double>> own;
  std::vector<std::vector<double>> columns;

  // Each run's ending, in run order, under its name (run_name).
  struct Ended {
    std::int64_t run_number;
    std::string name;
    Result result;
  };
  std::vector<Ended> ended;
  // The runs' value warnings, each text once (RunWarnings), and each run's own under its
  // name (own_warnings).
  std::vector<std::string> warnings;

 private:
  const RunSet& runs_;
  const std::vector<std::size_t> own_fields_;
  RunWarnings seen_;
};

}  // namespace dk::evolve
