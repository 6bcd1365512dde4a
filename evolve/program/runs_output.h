// dravenkoltar-evolve's runs: the --set options, and the table of many runs when one of
// them is in the axis form, written through table/'s sinks with each run's ending on
// standard error.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/axis.h"
#include "core/grid_cases.h"
#include "core/parallel_options.h"
#include "evolve/evolve.h"

namespace dk::evolve {

// --set NAME=VALUE... (the sweep's grammar and field names), --jobs, --shard, --header.
struct RunsOptions {
  std::vector<Axis> sets;
  std::optional<std::string> cases;  // --cases FILE
  unsigned jobs = 0;                 // 0: the hardware threads
  std::optional<Shard> shard;
  bool header = false;
  // --format netcdf, with the file's global texts (table/netcdf_sink.h).
  bool netcdf = false;
  std::vector<std::pair<std::string, std::string>> attributes;
};

// The runs that the --set options ask for: their grid in the sweep's order (the last
// --set varying fastest; no --set, or only one-valued ones, is one run) and whether they
// ask for a table of runs (one --set in the axis form).
struct RunsPlan {
  GridCases grid;
  bool many = false;
  // With --cases FILE, the runs are its rows: its fields and each run's values (run i's at
  // values[i * fields.size()]), every --set then an edit of the start.
  struct Table {
    std::vector<const InputField*> fields;
    std::vector<double> values;
    std::uint64_t count = 0;
  };
  std::optional<Table> table;

  // The fields that vary from run to run.
  const std::vector<const InputField*>& run_fields() const {
    return table ? table->fields : grid.fields();
  }
};

// Throws BadInput: a field given twice, more than 2^64 runs, --shard or --header without a
// table of runs; with --cases, a --set in the axis form or of a field the file gives, and a
// cases file that cannot be read (the sweep's rules: core/table_cases.h).
RunsPlan plan_runs(const RunsOptions& options);

// The file's fields with the --set values, as an edited file would hold them: the start
// of the one run of a plan that asks for no table of runs, and the base of a --cases file's
// runs.
Inputs single_start(const RunsPlan& plan, const Inputs& file);

// The table of the runs of the shard (all of them without --shard) to standard output or
// to `output`, which appears when no run's solver failed and a row was written (or the
// shard holds no run); their warnings, each once, and each run's ending on standard error,
// in run order, naming the run. Returns the most severe of their endings (Stopped for no
// run). Throws BadOptions before any row where a run's start cannot be followed with these
// options, WriteFailure where the table cannot be written.
Ending write_runs(const Inputs& file, const Options& options, const RunsPlan& plan,
                  const RunsOptions& runs, const std::optional<std::string>& output);

}  // namespace dk::evolve
