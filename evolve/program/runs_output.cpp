#include "evolve/program/runs_output.h"

#include <algorithm>
#include <thread>

#include "core/command_line.h"
#include "core/program_exit.h"
#include "core/record_quantities.h"
#include "core/table_cases.h"
#include "evolve/ending_text.h"
#include "evolve/field_settings.h"
#include "evolve/many_runs.h"
#include "evolve/table/runs_table.h"
#include "table/table_sink.h"
#ifdef DK_HAVE_NETCDF
#include "evolve/program/table_description.h"
#include "table/netcdf_sink.h"
#endif

namespace dk::evolve {
namespace {

constexpr const char* kProgram = "dravenkoltar-evolve";

// A run's rows as text; the run that is next in order writes them out in parts of about
// this size, so that a long run written as it goes takes no more memory than a short one.
constexpr std::size_t kPartBytes = std::size_t{1} << 16;

class TextRows final : public RunRows {
 public:
  TextRows(std::string row_start, int columns)
      : row_start_(std::move(row_start)), columns_(columns) {}
  void row(const Row& row) override {
    text += row_start_;
    append_row(text, row, columns_);
  }
  bool wants_writing() const override { return text.size() >= kPartBytes; }
  std::string text;

 private:
  std::string row_start_;
  int columns_;
};

class RunsTable final : public RunsReceiver {
 public:
  RunsTable(const RunSet& runs, table::TableSink& sink, bool header, int columns)
      : runs_(runs), sink_(sink), own_(own_run_columns(runs.fields)), columns_(columns) {
    if (header) header_ = runs_header_line(runs.fields, columns);
  }

  std::unique_ptr<RunRows> open(std::uint64_t i, const double* values) override {
    return std::make_unique<TextRows>(run_row_start(i + 1, own_, values), columns_);
  }
  void write_part(std::uint64_t, RunRows& rows) override { write(static_cast<TextRows&>(rows)); }
  void close(std::uint64_t i, RunRows& rows, const Result& result, const double* values) override {
    write(static_cast<TextRows&>(rows));
    const std::string name = run_name(runs_, i, values);
    for (const std::string& w : warnings_.fresh(name, result))
      print_error(kProgram, "warning: " + w);
    // Each run's own: its time and value are the run's.
    for (const std::string& w : own_warnings(result))
      print_error(kProgram, name + ": warning: " + w);
    if (!result.mixing_warning.empty())
      print_error(kProgram, name + ": warning: " + result.mixing_warning);
    if (const std::string missed = not_reached_text(result); !missed.empty())
      print_error(kProgram, name + ": " + missed);
    print_error(kProgram, name + ": " + ending_text(result));
    worst_ = more_severe(worst_, result.ending);
    rows_ += result.rows;
  }

  // The header of a table whose runs wrote nothing.
  void finish() { put_header(); }
  Ending worst() const { return worst_; }
  std::int64_t rows() const { return rows_; }

 private:
  void put_header() {
    if (header_.empty()) return;
    sink_.write(header_);
    header_.clear();
  }
  void write(TextRows& rows) {
    put_header();
    sink_.write(rows.text);
    rows.text.clear();
  }

  const RunSet& runs_;
  table::TableSink& sink_;
  const std::vector<std::size_t> own_;
  const int columns_;
  std::string header_;  // until it is written
  RunWarnings warnings_;
  Ending worst_ = Ending::Stopped;
  std::int64_t rows_ = 0;
};

}  // namespace

namespace {

// The rows of a --cases file, read whole: a run costs far more than its row.
RunsPlan::Table read_cases_table(const std::string& path, const GridCases& sets) {
  // A table of the sweep's (its result columns are quantities of the run record) may be
  // fed back: those columns are skipped, and so is CASE (the runs are numbered in order).
  const TableCases file(
      path, [](std::string_view name) { return find_record_quantity(name) != nullptr; },
      "the runs");
  for (const InputField* f : file.fields())
    for (const InputField* s : sets.fields())
      if (f == s)
        throw BadInput("input field " + quoted_text(f->name) + " is given by --set and by " +
                       "the cases file " + quoted_text(path));
  RunsPlan::Table table{file.fields(), {}, file.size()};
  CaseBatch batch;
  const std::unique_ptr<CaseCursor> rows = file.open(0);
  rows->take(file.size(), batch);
  rows->decode(batch);
  table.values = std::move(batch.values);
  return table;
}

#ifdef DK_HAVE_NETCDF
// The --set axes of a grid of runs, each with its values in grid order; none for the rows
// of a cases file.
std::vector<table::GridAxis> grid_axes(const RunsPlan& plan) {
  std::vector<table::GridAxis> axes;
  if (plan.table) return axes;
  for (const Axis& a : plan.grid.axes()) {
    table::GridAxis g{std::string(a.field().name), {}};
    for (std::uint64_t i = 0; i < a.size(); ++i) g.values.push_back(a.value(i));
    axes.push_back(std::move(g));
  }
  return axes;
}
#endif

}  // namespace

RunsPlan plan_runs(const RunsOptions& options) {
  RunsPlan plan{GridCases(options.sets), false, std::nullopt};
  plan.many = std::any_of(options.sets.begin(), options.sets.end(), is_axis_form);
  if (options.cases) {
    if (plan.many)
      throw BadInput(
          "--cases and a --set in the axis form cannot be combined: put every "
          "varied field in the cases file");
    plan.table = read_cases_table(*options.cases, plan.grid);
    plan.many = true;
  }
  if (!plan.many && (options.shard || options.header))
    throw BadInput(std::string(options.shard ? "--shard" : "--header") +
                   " splits a table of runs: give a --set in the axis form (NAME=v1,v2,..., "
                   "lin:A:B:N or log:A:B:N)");
  return plan;
}

Inputs single_start(const RunsPlan& plan, const Inputs& file) {
  Inputs start = file;
  for (const Axis& a : plan.grid.axes()) start.set(a.field(), a.value(0));
  return start;
}

Ending write_runs(const Inputs& file, const Options& options, const RunsPlan& plan,
                  const RunsOptions& runs, const std::optional<std::string>& output) {
  const Shard shard = runs.shard.value_or(Shard{});
  const Block block =
      shard_block(plan.table ? plan.table->count : plan.grid.size(), shard.k, shard.n);
  const GridCases& grid = plan.grid;
  const Inputs base = plan.table ? single_start(plan, file) : file;
  const auto values = [&](std::uint64_t i, double* v) {
    if (!plan.table) return grid.open(i)->next(v);
    const std::size_t n = plan.table->fields.size();
    std::copy_n(plan.table->values.begin() + static_cast<std::ptrdiff_t>(i * n), n, v);
  };
  const RunSet set{&base, plan.run_fields(), values, block.first, block.count};
  const unsigned jobs =
      runs.jobs != 0 ? runs.jobs : std::max(1u, std::thread::hardware_concurrency());
  const bool header = shard.k == 1 || runs.header;
  std::int64_t rows = 0;
  auto finish = [&](table::TableSink& sink) {
    RunsTable table(set, sink, header, table_columns(options));
    run_many(set, options, table, jobs);
    table.finish();
    rows = table.rows();
    return table.worst();
  };
  if (!output) {
    table::FdSink sink(1, "standard output");
    return finish(sink);
  }
#ifdef DK_HAVE_NETCDF
  if (runs.netcdf) {
    table::NetcdfSink sink(*output, runs_table(plan.run_fields(), runs.attributes,
                                               table_columns(options), grid_axes(plan)));
    const Ending worst = finish(sink);
    if (worst != Ending::SolverFailed && (rows > 0 || block.count == 0)) sink.commit();
    return worst;
  }
#endif
  table::AtomicFileSink sink(*output);
  const Ending worst = finish(sink);
  // As for one run: a table of runs that wrote no row (every start outside the model's
  // limits) leaves an earlier file in place.
  if (worst != Ending::SolverFailed && (rows > 0 || block.count == 0)) sink.commit();
  return worst;
}

}  // namespace dk::evolve
