// The sweep library: the cases of a grid and of a shard, rows equal to what dravenkoltar
// computes for an input file holding the case, and run_sweep over a case file that changes
// under it.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/input_fields.h"
#include "sweep/case_evaluator.h"
#include "sweep/cases.h"
#include "sweep/pool.h"
#include "sweep/rows.h"
#include "table/table_sink.h"
#include "tests/support/program_record.h"
#include "tests/support/sweep_cases.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

using dk::test::bits;
using dk::test::example_input;
using dk::test::program_cases;
using dk::test::ProgramCase;
using dk::test::sweep_run;
using dk::test::TempDir;
using dk::test::with_values;
using dk::test::write_bytes;

using dk::RunRecord;
using namespace dk::sweep;

// ---------------------------------------------------------------------------------------
// Case generation

TEST(SweepAxis, CartesianProductVariesTheLastFastest) {
  std::vector<Axis> axes;
  axes.push_back(Axis::parse("TEMP=1,2"));
  axes.push_back(Axis::parse("PH2=10,20,30"));
  const GridCases grid(std::move(axes));
  ASSERT_EQ(grid.size(), 6u);
  ASSERT_EQ(grid.fields().size(), 2u);
  EXPECT_EQ(grid.fields()[0]->name, "TEMP");
  const double expected[6][2] = {{1, 10}, {1, 20}, {1, 30}, {2, 10}, {2, 20}, {2, 30}};
  std::unique_ptr<CaseCursor> all = grid.open(0);
  for (const auto& e : expected) {
    double v[2];
    all->next(v);
    EXPECT_EQ(v[0], e[0]);
    EXPECT_EQ(v[1], e[1]);
  }
  // A cursor opened in the middle starts at that case.
  std::unique_ptr<CaseCursor> mid = grid.open(4);
  double v[2];
  mid->next(v);
  EXPECT_EQ(v[0], 2);
  EXPECT_EQ(v[1], 20);
  // No --set: one case varying nothing.
  EXPECT_EQ(GridCases({}).size(), 1u);
}

TEST(SweepShard, BlocksAreContiguousAndCoverEveryCaseOnce) {
  // 10 cases in 3 blocks: 4, 3, 3 (the larger blocks first).
  EXPECT_EQ(shard_block(10, 1, 3).first, 0u);
  EXPECT_EQ(shard_block(10, 1, 3).count, 4u);
  EXPECT_EQ(shard_block(10, 2, 3).first, 4u);
  EXPECT_EQ(shard_block(10, 2, 3).count, 3u);
  EXPECT_EQ(shard_block(10, 3, 3).first, 7u);
  EXPECT_EQ(shard_block(10, 3, 3).count, 3u);
  for (const auto& [total, n] : {std::pair<std::uint64_t, std::uint64_t>{2, 5},
                                 {1000003, 16},
                                 {0, 4},
                                 {7, 1},
                                 {std::numeric_limits<std::uint64_t>::max(), 3}}) {
    std::uint64_t next = 0;
    for (std::uint64_t k = 1; k <= n; ++k) {
      const Block b = shard_block(total, k, n);
      EXPECT_EQ(b.first, next) << total << " in " << n;
      EXPECT_LE(b.count, total / n + 1);
      next = b.first + b.count;
    }
    EXPECT_EQ(next, total) << total << " in " << n;
  }
}

// ---------------------------------------------------------------------------------------
// Rows equal the program's values

TEST(SweepRows, EqualTheProgramsComputationOnAFileHoldingTheCase) {
  for (const ProgramCase& c : program_cases()) {
    SCOPED_TRACE(c.what);
    const RunRecord expected = dk::test::program_record(with_values(c.base, c.values));
    const RunRecord got = sweep_run(c.base, c.values);
    for (const Column& col : result_columns())
      EXPECT_EQ(bits(col.quantity.get(got)), bits(col.quantity.get(expected))) << col.name;
    for (const dk::InputField& f : dk::kInputFields)
      if (f.member) {
        EXPECT_EQ(bits(got.*f.member), bits(expected.*f.member)) << f.name;
      }
  }
}

// ---------------------------------------------------------------------------------------
// The table through run_sweep

class StringSink final : public TableSink {
 public:
  void write(std::string_view bytes) override { text += bytes; }
  std::string text;
};

TEST(SweepTable, ACaseFileThatChangesUnderTheSweepIsAnInputOutputFailure) {
  TempDir dir;
  const fs::path csv = dir / "cases.csv";
  write_bytes(csv, "TEMP\n1800\n1900\n2000\n");
  const TableCases cases(csv.string());
  ASSERT_EQ(cases.size(), 3u);
  // Checked whole at construction; then a row loses its number, and another row goes.
  write_bytes(csv, "TEMP\n1800\nabc\n");
  const CaseEvaluator evaluator(example_input(), cases.fields());
  SweepSettings settings;
  settings.jobs = 2;
  settings.block = {0, 3};
  StringSink sink;
  EXPECT_THROW(run_sweep(cases, evaluator, settings, sink), WriteFailure);
  write_bytes(csv, "TEMP\n1800\n");
  EXPECT_THROW(run_sweep(cases, evaluator, settings, sink), WriteFailure);
}

}  // namespace
