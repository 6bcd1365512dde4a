// The range of the flux laws (evolve/validity.h): the first state outside it is a warning,
// one a quantity, well mixed and zoned, each run of many its own; the run goes on.
#include "evolve/validity.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/input_fields.h"
#include "evolve/evolve.h"
#include "evolve/many_runs.h"
#include "evolve/table/collected_runs.h"
#include "tests/evolve/evolve_test_support.h"
#include "tests/support/test_support.h"

namespace {

using namespace dk::evolve;

using dk::test::cai_like;
using dk::test::col;
using dk::test::example;

struct Traj {
  std::vector<Row> rows;
  Result result;
};

Traj run(const dk::Inputs& in, const Options& o) {
  Traj r;
  r.result = evolve(in, o, [&](const Row& row) { r.rows.push_back(row); });
  return r;
}

Options until(std::string_view stop, bool backward = false) {
  Options o;
  o.backward = backward;
  o.stops = {parse_stop(stop, backward)};
  return o;
}

// The warnings of the trajectory itself, after the start's value warnings.
std::vector<std::string> own(const Result& r) { return own_warnings(r); }

// The time of "at t = T s ..." and the value of "... is V ..." in a warning.
double warned_time(const std::string& w) { return std::strtod(w.c_str() + 7, nullptr); }
double warned_value(const std::string& w) {
  return std::strtod(w.c_str() + w.find(" is ") + 4, nullptr);
}

// A row's mole fraction of oxide i from its wt% and the oxides' molar masses (docs/model.md,
// section 1).
// A zoned melt's row has the surface's wt% in the six columns after the 48.
double mole_fraction(const Row& row, int i, bool surface = false) {
  constexpr std::array<double, 6> M = {40.3114, 60.0848, 71.844, 61.9789, 56.0774, 101.9612};
  const int first = surface ? kColumnCount : col("WTMGO");
  double total = 0;
  for (int k = 0; k < 6; ++k) total += row[first + k] / M[k];
  return row[first + i] / M[i] / total;
}

const std::string kArrheniusBelow =
    "outside the range of the flux laws: their Arrhenius terms are extrapolated more than 100 K "
    "below the 1773 to 2173 K of the experiments they describe";
const std::string kCaBelow =
    "(below 0.0045): outside the range of the flux laws: the Ca law's composition term "
    "x_CaO/0.452 is below 1/100 of its reference value, and the Ca flux is extrapolated";

TEST(FluxLawRange, AStartOutsideTheTemperaturesIsAWarningAndTheRunGoesOn) {
  dk::Inputs in = example();
  in.set("TEMP", 1000.0);
  const Traj cold = run(in, until("t=1"));
  EXPECT_EQ(cold.result.ending, Ending::Stopped);
  EXPECT_EQ(cold.result.value_warnings, 0u);
  EXPECT_EQ(cold.result.warnings, std::vector<std::string>{"at t = 0 s TEMP is 1000 K (below "
                                                           "1673 K): " +
                                                           kArrheniusBelow});
  in.set("TEMP", 2300.0);
  EXPECT_EQ(own(run(in, until("t=1")).result),
            std::vector<std::string>{
                "at t = 0 s TEMP is 2300 K (above 2273 K): outside the range of the flux laws: "
                "their Arrhenius terms are extrapolated more than 100 K above the 1773 to 2173 K "
                "of the experiments they describe"});
}

// Cooling from 2000 K at 100 K/h passes 1673 K at 11772 s; with a row every 10 s the
// warning comes at most one row later, once, although the run goes on to 1600 K.
TEST(FluxLawRange, ACoolingRunWarnsOnceWhereItLeavesTheTemperatures) {
  Options o = until("T=1600");
  o.cooling = 100.0;
  o.every = 10.0;
  const Traj r = run(example(), o);
  ASSERT_EQ(r.result.ending, Ending::Stopped) << r.result.reason;
  const std::vector<std::string> warnings = own(r.result);
  ASSERT_EQ(warnings.size(), 1u);
  const std::string& w = warnings[0];
  EXPECT_NE(w.find(" s TEMP is "), std::string::npos) << w;
  EXPECT_NE(w.find(" K (below 1673 K): " + kArrheniusBelow), std::string::npos) << w;
  const double t = warned_time(w), T = warned_value(w);
  EXPECT_GE(t, (2000.0 - 1673.0) * 36.0);
  EXPECT_LE(t, (2000.0 - 1673.0) * 36.0 + 10.0);
  EXPECT_LT(T, 1673.0);
  EXPECT_NEAR(T, 2000.0 - 100.0 * t / 3600.0, 1e-9);
}

// The example to MgO's exhaustion: the Mg law's composition term falls below 1/100 of its
// reference before the end, which stays what it was.
TEST(FluxLawRange, AMeltRunningOutOfMgOLeavesTheMgLawsRange) {
  const Traj r = run(example(), until("t=1e9"));
  EXPECT_EQ(r.result.ending, Ending::OutOfLimits);
  EXPECT_NE(r.result.reason.find("MgO is exhausted"), std::string::npos) << r.result.reason;
  const std::vector<std::string> warnings = own(r.result);
  ASSERT_EQ(warnings.size(), 1u);
  const std::string& w = warnings[0];
  EXPECT_EQ(w.find("at t = "), 0u);
  EXPECT_NE(w.find(" s x_MgO is "), std::string::npos) << w;
  EXPECT_NE(w.find(" (below 0.0026): outside the range of the flux laws: the Mg law's "
                   "composition term x_MgO/0.2605 is below 1/100 of its reference value, and "
                   "the Mg flux is extrapolated"),
            std::string::npos)
      << w;
  EXPECT_LT(warned_value(w), 0.0026);
  EXPECT_GT(warned_time(w), 0.0);
  EXPECT_LT(warned_time(w), r.result.time);
}

TEST(FluxLawRange, TheCaiLikeMeltStaysWithinIt) {
  const Traj r = run(cai_like(), until("Mg=0.5"));
  ASSERT_EQ(r.result.ending, Ending::Stopped);
  EXPECT_TRUE(r.result.warnings.empty()) << r.result.warnings.front();
}

// A zoned melt's composition is its surface's; a well-mixed one's the bulk's.
TEST(FluxLawRange, AZonedMeltIsJudgedAtItsSurface) {
  dk::Inputs in = cai_like();
  in.set("WTCAO", 0.1);
  Options o = until("t=1");
  const Traj mixed = run(in, o);
  o.melt = Melt::Diffusion;
  o.cells = 10;
  const Traj zoned = run(in, o);
  const double x = mole_fraction(mixed.rows[0], 4), xs = mole_fraction(zoned.rows[0], 4, true);
  ASSERT_LT(x, 0.0045);
  ASSERT_GT(std::abs(xs - x), 1e-3 * x);  // the surface differs from the bulk already
  const std::vector<std::string> of_mixed = own(mixed.result), of_zoned = own(zoned.result);
  ASSERT_EQ(of_mixed.size(), 1u);
  ASSERT_EQ(of_zoned.size(), 1u);
  const std::string& m = of_mixed[0];
  const std::string& z = of_zoned[0];
  EXPECT_EQ(m.find("at t = 0 s x_CaO is "), 0u) << m;
  EXPECT_EQ(z.find("at t = 0 s x_CaO at the surface is "), 0u) << z;
  EXPECT_NEAR(warned_value(m), x, 1e-9 * x) << m;
  EXPECT_NEAR(warned_value(z), xs, 1e-9 * xs) << z;
  for (const std::string& w : {m, z}) EXPECT_NE(w.find(kCaBelow), std::string::npos) << w;
}

// Of many runs, each that leaves the range says so under its name, even with the same text.
TEST(FluxLawRange, EachOfManyRunsWarnsOfItsOwnState) {
  dk::Inputs base = example();
  base.set("WTCAO", 0.1);
  const RunSet set = {&base,
                      {dk::find_input_field("PH2")},
                      [](std::uint64_t i, double* v) { v[0] = i == 0 ? 1e-4 : 1e-5; },
                      0,
                      2};
  CollectedRuns got(set);
  ASSERT_TRUE(run_many(set, until("t=1"), got, 1));
  ASSERT_EQ(got.warnings.size(), 2u);
  const std::string text = own(got.ended[0].result).at(0);
  EXPECT_EQ(own(got.ended[1].result).at(0), text);
  EXPECT_EQ(got.warnings[0], "run 1 (PH2=1e-04): " + text);
  EXPECT_EQ(got.warnings[1], "run 2 (PH2=1e-05): " + text);
}

}  // namespace
