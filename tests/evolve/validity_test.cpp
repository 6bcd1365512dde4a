// The range of the flux laws (evolve/validity.h): the first state outside it is a warning,
// one a quantity, forward and backward, well mixed and zoned, each run of many its own;
// the run goes on. Backward, a run ends where its radius passes twice the residue's or
// where its fraction stop has become out of reach, while one that can reach its stop
// still does.
#include "evolve/validity.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/decimal_digits.h"
#include "core/input_fields.h"
#include "evolve/evolve.h"
#include "evolve/many_runs.h"
#include "evolve/table/collected_runs.h"
#include "tests/evolve/evolve_test_support.h"
#include "tests/support/test_support.h"

namespace {

using namespace dk::evolve;

using dk::shortest_text;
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

// The CAI-like melt at 1900 K in 2e-4 bar H2 until 40 % of its Mg is lost: its residue,
// the last row's radius and wt% in place of the input's.
dk::Inputs cai_residue(double rtol) {
  dk::Inputs cai = cai_like();
  cai.set("TEMP", 1900.0);
  Options o = until("Mg=0.6");
  o.rtol = rtol;
  const Traj forward = run(cai, o);
  EXPECT_EQ(forward.result.ending, Ending::Stopped);
  dk::Inputs residue = cai_like();
  for (const char* name : {"RADIUS", "WTMGO", "WTSIO2", "WTFEO", "WTNA2O", "WTCAO", "WTAL2O3"})
    residue.set(name, forward.rows.back()[col(name)]);
  return residue;
}

double radius_of(const dk::Inputs& in) { return in.get(*dk::find_input_field("RADIUS")); }

// Backward from that residue at 2028.88 K towards the precursor's Mg: the SiO2 added back
// runs away (the SiO law's composition term grows with it), and the run ends where the
// radius is twice the residue's, with no row past it, instead of carrying on to a sphere of
// metres of nearly pure SiO2.
TEST(BackwardEnding, TheCaiResidueTooHotEndsAtTwiceItsRadius) {
  dk::Inputs residue = cai_residue(1e-8);
  residue.set("TEMP", 2028.88);
  const double r0 = radius_of(residue);
  Options o = until("Mg=1.6667", true);
  add_delta_start(o, "D25MG=5");
  o.every = 250.0;
  const Traj b = run(residue, o);
  ASSERT_FALSE(b.rows.empty());
  const Row& last = b.rows.back();
  EXPECT_EQ(b.result.ending, Ending::OutOfLimits);
  EXPECT_EQ(b.result.reason, "the radius reached " + shortest_text(last[col("RADIUS")]) +
                                 " cm, twice the residue's " + shortest_text(r0) +
                                 " cm: no precursor of this residue is that large, and the run "
                                 "ends before its stop Mg=1.6667");
  EXPECT_NEAR(last[col("RADIUS")], 2.0 * r0, 1e-12 * r0);
  for (const Row& row : b.rows) EXPECT_LE(row[col("RADIUS")], 2.0 * r0 * (1.0 + 1e-12));
  EXPECT_EQ(b.rows.size(), 2u);  // the start and the end, before the row at -250 s
  EXPECT_EQ(b.result.time, last[col("TIME")]);
  EXPECT_GT(b.result.time, -250.0);
  EXPECT_LT(last[col("F_MG")], 1.6667);
  // On the way the melt left the SiO law's composition term's range, once.
  EXPECT_LT(mole_fraction(b.rows[0], 1), 0.572);
  EXPECT_GT(mole_fraction(last, 1), 0.572);
  const std::vector<std::string> warnings = own(b.result);
  ASSERT_EQ(warnings.size(), 1u);
  const std::string& w = warnings[0];
  EXPECT_NE(w.find(" s x_SiO2 is "), std::string::npos) << w;
  EXPECT_NE(w.find(" (above 0.572): outside the range of the flux laws: the SiO law's "
                   "composition term exp(8 (x_SiO2/0.3628 - 1)) is above 100 times its "
                   "reference value, and the SiO flux is extrapolated"),
            std::string::npos)
      << w;
  EXPECT_LT(warned_time(w), 0.0);
  EXPECT_GE(warned_time(w), b.result.time);
}

// At the temperature the residue was made at, the same stop is the precursor again.
TEST(BackwardEnding, TheCaiResidueAtItsOwnTemperatureReachesItsPrecursor) {
  dk::Inputs residue = cai_residue(1e-10);
  residue.set("TEMP", 1900.0);
  Options o = until("Mg=1.6667", true);
  o.rtol = 1e-10;
  const Traj b = run(residue, o);
  ASSERT_EQ(b.result.ending, Ending::Stopped) << b.result.reason;
  EXPECT_EQ(b.result.reason, "Mg=1.6667");
  EXPECT_NEAR(b.rows.back()[col("RADIUS")], 0.125, 1e-5);
  EXPECT_TRUE(own(b.result).empty()) << own(b.result).front();
}

// The example melt, which is no residue, run back: its SiO2 runs away after some 2400 s and
// the run ends at 0.5 cm, whatever its stop.
TEST(BackwardEnding, TheExampleMeltEndsAtTwiceItsRadiusWhateverItsStop) {
  for (const char* stop : {"Mg=2", "t=20000"}) {
    SCOPED_TRACE(stop);
    const Traj b = run(example(), until(stop, true));
    EXPECT_EQ(b.result.ending, Ending::OutOfLimits);
    const std::string end = std::string(
                                ", twice the residue's 0.25 cm: no precursor of this "
                                "residue is that large, and the run ends before its "
                                "stop ") +
                            stop;
    ASSERT_GE(b.result.reason.size(), end.size());
    EXPECT_EQ(b.result.reason.substr(b.result.reason.size() - end.size()), end);
    EXPECT_NEAR(b.rows.back()[col("RADIUS")], 0.5, 1e-12);
    EXPECT_LT(b.result.time, -2400.0);
    EXPECT_GT(b.result.time, -3000.0);
  }
}

// The example run back while it cools (heated forward at 100 K/h): its fluxes fall with the
// temperature and F_MG levels off near 1.084, far below the stop at 2. The run ends there,
// out of reach of its stop, rather than at 70 K or at 1e20 s; the same run to a time well
// past it shows that F_MG stays below 2.
TEST(BackwardEnding, AFractionThatLevelsOffEndsTheRun) {
  Options o = until("Mg=2", true);
  o.cooling = -100.0;
  const Traj b = run(example(), o);
  EXPECT_EQ(b.result.ending, Ending::OutOfLimits);
  const double F = b.rows.back()[col("F_MG")];
  EXPECT_EQ(
      b.result.reason.find("Mg=2 is out of reach: F_MG has levelled off at " + shortest_text(F) +
                           " (over the last doubling of the time run back it grew by "),
      0u)
      << b.result.reason;
  const std::string tail =
      " of itself, no more than over the doubling before; growing by that a doubling, it would "
      "reach 2 only after 1e20 s, the latest time of a trajectory)";
  ASSERT_GE(b.result.reason.size(), tail.size());
  EXPECT_EQ(b.result.reason.substr(b.result.reason.size() - tail.size()), tail);
  EXPECT_GT(b.result.time, -20000.0);

  Options longer = until("t=60000", true);
  longer.cooling = -100.0;
  const Traj l = run(example(), longer);
  ASSERT_EQ(l.result.ending, Ending::Stopped) << l.result.reason;
  EXPECT_GE(l.rows.back()[col("F_MG")], F);
  EXPECT_LT(l.rows.back()[col("F_MG")], 1.1);
}

}  // namespace
