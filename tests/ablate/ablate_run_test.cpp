// The run: rows at the files' report interval and at the stop, the three stops, the
// radius limit, and the options that cannot describe a run.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "ablate/ablate.h"
#include "core/program_exit.h"
#include "tests/support/test_support.h"

namespace dk::ablate {
namespace {

AblateFile reference_file(const char* run, const char* file) {
  return parse_ablate_file(test::reference(run, file), file);
}

std::vector<Row> rows_of(const AblateFile& light, const std::optional<AblateFile>& heavy,
                         const Options& o, Result* result = nullptr) {
  std::vector<Row> rows;
  const Result r = ablate(light, heavy, o, [&](const Row& row) { rows.push_back(row); });
  if (result) *result = r;
  return rows;
}

std::string refusal(const Options& o, const AblateFile& f) {
  try {
    check_options(o, f);
  } catch (const BadInput& e) {
    return e.what();
  }
  return "(accepted)";
}

// The program's files: a row every 1/1000 of the finish time, k times the interval of
// lines 2, 3, 6 and 7, and the last at the finish time. The files' six digits leave the
// thousandth row a little before (Mg) or after (Si) the finish time; a row closer to the
// stop than a twentieth of the interval is not written, so both have 1001 rows.
TEST(AblateRun, RowsAtEveryReportIntervalAndAtTheFinishTime) {
  for (const char* pair : {"Mg", "Si"}) {
    SCOPED_TRACE(pair);
    const std::string l = std::string("ablateinput") + pair + ".dat";
    const std::string h =
        std::string("ablateinput") + pair + (pair[0] == 'M' ? "25" : "29") + ".dat";
    const AblateFile light = reference_file("reference-h2", l.c_str());
    const AblateFile heavy = reference_file("reference-h2", h.c_str());
    Result result;
    const std::vector<Row> rows = rows_of(light, heavy, Options{}, &result);
    ASSERT_EQ(rows.size(), 1001u);
    EXPECT_EQ(result.ending, Ending::Stopped);
    EXPECT_EQ(result.reason, "the file's finish time, 3.94632 min");
    for (std::size_t k = 0; k < 1000; ++k)
      ASSERT_EQ(rows[k][column_index("TIME")], static_cast<double>(k) * light.row_interval());
    EXPECT_EQ(rows.back()[column_index("TIME")], 3.94632 * 60);
    EXPECT_EQ(rows.back()[column_index("RADIUS")], 0.25 - 1.05584e-05 * (3.94632 * 60));
    EXPECT_EQ(rows.back()[column_index("TAU")], light.diffusivity * (3.94632 * 60) / (0.25 * 0.25));
    // The start: uniform, delta zero.
    EXPECT_EQ(rows[0][column_index("F")], 1);
    EXPECT_EQ(rows[0][column_index("C_SURFACE")], 1);
    EXPECT_EQ(rows[0][column_index("DELTA_SURFACE")], 0);
    for (const Row& row : rows)
      for (double x : row) ASSERT_TRUE(std::isfinite(x));
  }
}

TEST(AblateRun, EveryNthReportIntervalGivesThoseRowsOfTheFullRunBitForBit) {
  const AblateFile light = reference_file("reference-h2", "ablateinputMg.dat");
  const std::vector<Row> all = rows_of(light, std::nullopt, Options{});
  for (std::int64_t every : {1, 3, 7, 1000, 5000}) {
    SCOPED_TRACE(every);
    Options o;
    o.every = every;
    const std::vector<Row> some = rows_of(light, std::nullopt, o);
    // The start, every `every`-th row of the report interval, and the stop's own.
    std::vector<Row> expected;
    for (std::size_t k = 0; k + 1 < all.size(); k += static_cast<std::size_t>(every))
      expected.push_back(all[k]);
    expected.push_back(all.back());
    ASSERT_EQ(some.size(), expected.size());
    for (std::size_t i = 0; i < some.size(); ++i)
      for (std::size_t c = 0; c < some[i].size(); ++c)
        ASSERT_EQ(test::bits(some[i][c]), test::bits(expected[i][c])) << "row " << i;
  }
  Options zero;
  zero.every = 0;
  EXPECT_EQ(refusal(zero, light), "--every needs a whole number from 1, not 0");
}

TEST(AblateRun, StopsAtATimeARadiusOrAFractionRemaining) {
  const AblateFile f = reference_file("reference-h2", "ablateinputSi.dat");
  const double v = f.recession_speed();
  Options o;
  o.stop = {Stop::Kind::Time, 1000};
  EXPECT_EQ(rows_of(f, std::nullopt, o).back()[column_index("TIME")], 1000);
  o.stop = {Stop::Kind::Radius, 0.1};
  EXPECT_EQ(rows_of(f, std::nullopt, o).back()[column_index("TIME")], (f.radius - 0.1) / v);
  // F falls as the tracer leaves; its root is located to CVODES's tolerance in t.
  o.stop = {Stop::Kind::Fraction, 0.8};
  Result result;
  const std::vector<Row> rows = rows_of(f, std::nullopt, o, &result);
  EXPECT_EQ(result.reason, "F=0.8");
  EXPECT_NEAR(rows.back()[column_index("F")], 0.8, 1e-10);
  EXPECT_GT(rows[rows.size() - 2][column_index("F")], 0.8);
}

TEST(AblateRun, ARadiusBelowAMillionthOfTheStartIsALimitWithItsRowsKept) {
  AblateFile f = reference_file("reference-h2", "ablateinputMg.dat");
  f.report_interval = 50000;  // rows every 1/10 of the finish time
  Options o;
  o.stop = {Stop::Kind::Time, 1e9};
  Result result;
  const std::vector<Row> rows = rows_of(f, std::nullopt, o, &result);
  EXPECT_EQ(result.ending, Ending::OutOfLimits);
  EXPECT_EQ(result.reason, "the radius fell to 1e-06 of its start");
  EXPECT_EQ(rows.back()[column_index("TIME")], f.radius * (1 - 1e-6) / f.recession_speed());
  EXPECT_NEAR(rows.back()[column_index("RADIUS")], 1e-6 * f.radius, 1e-12 * f.radius);
  EXPECT_EQ(rows.size(), 1001u);  // 100 finish times, ten rows each, and the last
  // beta < 1: the tracer stays behind and its concentration rises as the sphere shrinks.
  EXPECT_GT(rows.back()[column_index("C_MEAN")], 1e3);
}

TEST(AblateRun, AStepLimitEndsTheRunAsASolverFailureWithItsRowsKept) {
  const AblateFile f = reference_file("reference-h2", "ablateinputMg.dat");
  Options o;
  o.max_steps = 20;
  Result result;
  const std::vector<Row> rows = rows_of(f, std::nullopt, o, &result);
  EXPECT_EQ(result.ending, Ending::SolverFailed);
  EXPECT_EQ(result.reason, "the step limit of 20 steps was reached");
  EXPECT_EQ(result.solver.steps, 20);
  // The rows up to the failure: the start's, and none past the time reached.
  ASSERT_GE(rows.size(), 1u);
  EXPECT_GT(result.time, 0);
  EXPECT_LE(rows.back()[column_index("TIME")], result.time);
}

TEST(AblateRun, ABetaBelowAHundredthIsRunAndNamed) {
  const AblateFile ca = reference_file("reference-h2", "ablateinputCa.dat");
  Result result;
  EXPECT_EQ(rows_of(ca, std::nullopt, Options{}, &result).size(), 1001u);
  ASSERT_EQ(result.warnings.size(), 1u);
  EXPECT_EQ(result.warnings[0],
            "BETA 0.00489825 of the tracer is below 0.01: no steady surface layer forms; the "
            "tracer piles up at the surface");
}

TEST(AblateRun, RefusesOptionsThatCannotDescribeARun) {
  const AblateFile f = reference_file("reference-h2", "ablateinputMg.dat");
  Options o;
  o.cells = 1;
  EXPECT_EQ(refusal(o, f), "--cells must be a whole number from 2 to 100000, not 1");
  o = Options{};
  o.rtol = 0;
  EXPECT_EQ(refusal(o, f), "--rtol must lie between 0 and 1, not 0");
  o = Options{};
  o.stop = {Stop::Kind::Radius, 0.25};
  EXPECT_EQ(refusal(o, f), "--until r=0.25: the sphere starts at r = 0.25 cm");
  AblateFile fine = f;
  fine.report_interval = 1;
  o = Options{};
  o.stop = {Stop::Kind::Time, 20000};
  EXPECT_EQ(refusal(o, fine),
            "a row every 0.00047355834970042016 s (lines 6 and 7) to t = 20000 s makes 42233443 "
            "rows, more than 1e+07");
}

TEST(AblateRun, ReadsItsStops) {
  EXPECT_EQ(parse_stop("t=60").kind, Stop::Kind::Time);
  EXPECT_EQ(parse_stop("r=0.1").value, 0.1);
  EXPECT_EQ(parse_stop("F=0.5").kind, Stop::Kind::Fraction);
  const struct {
    const char *text, *message;
  } bad[] = {
      {"Mg=0.5", "--until 'Mg=0.5': a stop is t=SECONDS, r=CM or F=FRACTION"},
      {"t=", "--until 't=': the value must be a finite number above 0"},
      {"t=-1", "--until 't=-1': the value must be a finite number above 0"},
      {"r=inf", "--until 'r=inf': the value must be a finite number above 0"},
      {"F=1", "--until 'F=1': a fraction remaining must be below 1"},
  };
  for (const auto& b : bad) {
    try {
      (void)parse_stop(b.text);
      ADD_FAILURE() << b.text << " was accepted";
    } catch (const BadInput& e) {
      EXPECT_STREQ(e.what(), b.message);
    }
  }
}

// A stop whose number comes as a value: the stop of its text, and the same refusals, which
// quote the text however the value differs from it (infinity and NaN as no number).
TEST(AblateRun, TakesAStopsNumberAsAValue) {
  EXPECT_EQ(stop_of("t=60", 60.0).kind, Stop::Kind::Time);
  EXPECT_EQ(stop_of("r=0.1", 0.1).value, 0.1);
  EXPECT_EQ(stop_of("F=0.5", 0.5).kind, Stop::Kind::Fraction);
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* text;
    std::optional<double> value;
    const char* message;
  } bad[] = {
      {"Mg=0.5", 0.5, "--until 'Mg=0.5': a stop is t=SECONDS, r=CM or F=FRACTION"},
      {"t=-1", -1.0, "--until 't=-1': the value must be a finite number above 0"},
      {"t=0.0", 0.0, "--until 't=0.0': the value must be a finite number above 0"},
      {"r=inf", inf, "--until 'r=inf': the value must be a finite number above 0"},
      {"r=nan", std::nan(""), "--until 'r=nan': the value must be a finite number above 0"},
      {"t", 1.0, "--until 't': the value must be a finite number above 0"},
      {"F=1", 1.0, "--until 'F=1': a fraction remaining must be below 1"},
      {"F=x", std::nullopt, "--until 'F=x': the value must be a finite number above 0"},
  };
  for (const auto& b : bad) {
    try {
      (void)stop_of(b.text, b.value);
      ADD_FAILURE() << b.text << " was accepted";
    } catch (const BadInput& e) {
      EXPECT_STREQ(e.what(), b.message);
    }
  }
}

}  // namespace
}  // namespace dk::ablate
