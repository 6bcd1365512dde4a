// Backward trajectories: a forward run reversed. From a precursor forward to a stop, then
// from that residue (its composition, radius, temperature and δ against the precursor)
// backward to D25MG = 0 gives back the precursor and the time run; the times, fractions
// and temperatures of a backward run as the options ask; the options a backward run
// refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/input_fields.h"
#include "evolve/evolve.h"
#include "tests/evolve/evolve_test_support.h"
#include "tests/support/test_support.h"

namespace {

using namespace dk::evolve;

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

constexpr const char* kComposition[] = {"RADIUS", "WTMGO", "WTSIO2", "WTFEO",
                                        "WTNA2O", "WTCAO", "WTAL2O3"};
constexpr const char* kFollowed[] = {"D25MG", "D29SI", "D56FE", "D18O"};

// The residue as an input file gives it: the last row's composition, radius and
// temperature in place of the precursor's.
dk::Inputs residue_of(const dk::Inputs& precursor, const Row& last) {
  dk::Inputs in = precursor;
  for (const char* name : kComposition) in.set(name, last[col(name)]);
  in.set("TEMP", last[col("TEMP")]);
  return in;
}

struct RoundTrip {
  const char* name;
  double TEMP, PH2;
  std::optional<double> cooling;  // K per hour
  Stop forward_stop;
};

class BackwardRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// Forward at rtol 1e-10 to a stop that leaves every oxide above 1e-3 of its start, then
// backward from the last row at rtol 1e-10 to the unfractionated precursor.
TEST_P(BackwardRoundTrip, GivesBackThePrecursorAndTheTime) {
  const RoundTrip& c = GetParam();
  dk::Inputs precursor = example();
  precursor.set("TEMP", c.TEMP);
  precursor.set("PH2", c.PH2);
  Options fo;
  fo.rtol = 1e-10;
  fo.cooling = c.cooling;
  fo.stops = {c.forward_stop};
  const Traj forward = run(precursor, fo);
  ASSERT_EQ(forward.result.ending, Ending::Stopped) << forward.result.reason;
  const Row& start = forward.rows.front();
  const Row& residue = forward.rows.back();
  for (const char* f : {"F_MG", "F_SI", "F_FE", "F_NA", "F_CA", "F_AL"})
    ASSERT_GT(residue[col(f)], 1e-3) << f;

  Options bo;
  bo.backward = true;
  bo.rtol = 1e-10;
  bo.cooling = c.cooling;
  bo.stops = {parse_stop("D25MG=0", true)};
  for (int k = 0; k < kFollowedRatios; ++k) bo.delta_start[k] = residue[col(kFollowed[k])];
  const Traj backward = run(residue_of(precursor, residue), bo);
  ASSERT_EQ(backward.result.ending, Ending::Stopped) << backward.result.reason;
  EXPECT_EQ(backward.result.reason, "D25MG=0");
  const Row& back = backward.rows.back();

  const double t = forward.result.time;
  EXPECT_NEAR(backward.result.time, -t, 1e-6 * t);
  EXPECT_EQ(back[col("TIME")], backward.result.time);
  for (const char* name : kComposition)
    EXPECT_NEAR(back[col(name)], start[col(name)], 1e-6 * start[col(name)]) << name;
  for (const char* name : {"N_MGO", "N_SIO2", "N_FEO", "N_NA2O", "N_CAO", "N_AL2O3", "TEMP"})
    EXPECT_NEAR(back[col(name)], start[col(name)], 1e-6 * start[col(name)]) << name;
  for (const char* d : {"D25MG", "D29SI", "D56FE", "D18O", "D26MG", "D30SI"})
    EXPECT_NEAR(back[col(d)], 0.0, 1e-6) << d;
}

INSTANTIATE_TEST_SUITE_P(
    TwoConditions, BackwardRoundTrip,
    ::testing::Values(RoundTrip{"isothermal", 2000.0, 1e-4, std::nullopt, parse_stop("Mg=0.8")},
                      RoundTrip{"cooling", 2050.0, 1e-3, 300.0, parse_stop("Mg=0.85")}),
    [](const ::testing::TestParamInfo<RoundTrip>& info) { return std::string(info.param.name); });

Options backward_until(std::string_view stop) {
  Options o;
  o.backward = true;
  o.stops = {parse_stop(stop, true)};
  return o;
}

// --until t=S ends at TIME -S; --every's rows at -every, -2 every, ...; the oxides and the
// mass grow towards the past.
TEST(Backward, TimesAreNegativeAndTheMassGrows) {
  Options o = backward_until("t=2500");
  o.every = 1000;
  const Traj b = run(example(), o);
  ASSERT_EQ(b.result.ending, Ending::Stopped);
  std::vector<double> times;
  for (const Row& r : b.rows) times.push_back(r[col("TIME")]);
  EXPECT_EQ(times, (std::vector<double>{0.0, -1000.0, -2000.0, -2500.0}));
  EXPECT_FALSE(std::signbit(times[0]));  // +0, not -0
  EXPECT_EQ(b.result.time, -2500.0);
  for (std::size_t k = 1; k < b.rows.size(); ++k)
    for (const char* name : {"MASS", "N_MGO", "N_SIO2", "RADIUS", "F_MG"})
      EXPECT_GT(b.rows[k][col(name)], b.rows[k - 1][col(name)]) << name << " row " << k;
}

// A fraction stop above 1 is reached where the element's fraction is that; a cooling
// droplet's temperature is TEMP - R t / 3600 at t < 0, hotter before.
TEST(Backward, FractionStopAboveOneAndCoolingRunBack) {
  Options o = backward_until("Mg=1.1");
  o.cooling = 120.0;
  o.every = 500;
  const Traj b = run(example(), o);
  ASSERT_EQ(b.result.ending, Ending::Stopped) << b.result.reason;
  EXPECT_EQ(b.result.reason, "Mg=1.1");
  EXPECT_NEAR(b.rows.back()[col("F_MG")], 1.1, 1e-7);
  for (const Row& r : b.rows)
    EXPECT_DOUBLE_EQ(r[col("TEMP")], 2000.0 - 120.0 / 3600.0 * r[col("TIME")]);
}

// An oxide absent from the residue stays absent.
TEST(Backward, AnAbsentOxideStaysAbsent) {
  dk::Inputs in = example();
  in.set("WTNA2O", 0.0);
  const Traj b = run(in, backward_until("Mg=1.05"));
  ASSERT_EQ(b.result.ending, Ending::Stopped) << b.result.reason;
  for (const Row& r : b.rows) EXPECT_EQ(r[col("N_NA2O")], 0.0);
  EXPECT_TRUE(std::isnan(b.rows.back()[col("F_NA")]));
}

TEST(Backward, AResidueWithoutMgOIsOutsideTheModel) {
  dk::Inputs in = example();
  in.set("WTMGO", 0.0);
  const Traj b = run(in, backward_until("Si=2"));
  EXPECT_EQ(b.result.ending, Ending::OutOfLimits);
  EXPECT_TRUE(b.rows.empty());
  EXPECT_NE(b.result.reason.find("WTMGO"), std::string::npos) << b.result.reason;
  EXPECT_NE(b.result.reason.find("cannot bring back MgO"), std::string::npos) << b.result.reason;
}

struct Refused {
  const char* name;
  Options options;
  const char* message;
};

Options with_path(Options o) {
  o.path = Path{{0.0, 100.0}, {2000.0, 1900.0}, {}, {}};
  return o;
}

Options with_fraction_rows(Options o) {
  add_rows(o, "Mg=0.9");
  return o;
}

Options with_cooling(Options o, double rate) {
  o.cooling = rate;
  return o;
}

TEST(Backward, RefusesWhatItNeverReaches) {
  const Refused cases[] = {
      {"a path", with_path(backward_until("t=10")),
       "--path cannot be combined with --backward: a path's TIME runs forward from 0"},
      {"a fraction below 1", backward_until("Mg=0.5"),
       "--until Mg=0.5: backward, the fraction of the start's element grows from 1; a stop "
       "lies above 1"},
      {"rows at fractions", with_fraction_rows(backward_until("t=10")),
       "--at Mg=...: rows at a fraction remaining lie below 1, which a backward run never "
       "reaches (--every, --points or --at DELTA=... give its rows)"},
      {"a colder stop with cooling", with_cooling(backward_until("T=1900"), 100.0),
       "--until T=1900: the temperature path from 2000 K never reaches it"},
  };
  for (const Refused& c : cases) {
    try {
      (void)run(example(), c.options);
      ADD_FAILURE() << c.name << ": not refused";
    } catch (const BadOptions& e) {
      EXPECT_EQ(std::string(e.what()), c.message) << c.name;
    }
  }
  // Forward, a fraction above 1 is refused as it is read.
  EXPECT_THROW((void)parse_stop("Mg=2"), BadOptions);
  EXPECT_EQ(parse_stop("Mg=2", true).value, 2.0);
}

}  // namespace
