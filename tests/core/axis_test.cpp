// The value axes of a sweep (core/axis.h): lists and ranges give their values, bit for bit.
#include "core/axis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/program_exit.h"
#include "tests/support/test_support.h"

namespace {

using dk::Axis;
using dk::test::bits;

struct AxisCase {
  const char* option;
  std::vector<double> values;  // expected, bit for bit
};

TEST(SweepAxis, ListsAndRangesGiveTheirValues) {
  const double inf = std::numeric_limits<double>::infinity();
  const AxisCase cases[] = {
      {"TEMP=1500,1600.5,2e3", {1500, 1600.5, 2000}},
      // The input file's number forms: D exponent, sign-free exponent letter, bare point.
      {"TEMP=1.5D+03,15E2,1500.", {1500, 1500, 1500}},
      {"PH2=-inf,+inf", {-inf, inf}},
      // Step 250 is exact.
      {"TEMP=lin:1000:2000:5", {1000, 1250, 1500, 1750, 2000}},
      // Each point is the nearest double to i/10 (0.3, not 3 * 0.1 = 0.30000000000000004).
      {"WTFEO=lin:0:1:11", {0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1}},
      // Descending, both ends exact.
      {"RADIUS=lin:0.3:0.1:3", {0.3, 0.2, 0.1}},
      // One point: A alone.
      {"RADIUS=lin:0.5:0.7:1", {0.5}},
      // Evenly spaced in log10: the decades themselves.
      {"PH2=log:1e-6:1e-2:5", {1e-6, 1e-5, 1e-4, 1e-3, 1e-2}},
      {"PTOTAL=log:100:1:3", {100, 10, 1}},
      // A point that is an end times a whole power of ten is that decimal's nearest double
      // (the power alone gives 0.00020000000000000004, 2.9999999999998046, ...).
      {"PH2=log:2e-5:2e-3:3", {2e-5, 2e-4, 2e-3}},
      {"PH2=log:7e-9:7e-1:9", {7e-9, 7e-8, 7e-7, 7e-6, 7e-5, 7e-4, 7e-3, 7e-2, 7e-1}},
      {"PH2=log:3e-300:3e300:7", {3e-300, 3e-200, 3e-100, 3, 3e100, 3e200, 3e300}},
      {"RADIUS=log:2.5e2:2.5e-2:5", {250, 25, 2.5, 0.25, 0.025}},
      // Every other point a decade; those between are 10 to the power of their exponent.
      {"PH2=log:1.5e-3:1.5e3:5",
       {1.5e-3, std::pow(10.0, std::log10(1.5e-3) + (std::log10(1.5e3) - std::log10(1.5e-3)) / 4),
        1.5, std::pow(10.0, std::log10(1.5e-3) + (std::log10(1.5e3) - std::log10(1.5e-3)) * 3 / 4),
        1.5e3}},
      // Ends of other digits: no point is a decimal, all are powers.
      {"PH2=log:1:2:3", {1, std::pow(10.0, (std::log10(2.0) * 1) / 2), 2}},
  };
  for (const AxisCase& c : cases) {
    const std::string opt = c.option;
    const Axis a = Axis::parse(opt);
    EXPECT_EQ(a.field().name, opt.substr(0, opt.find('=')));
    // The values alone read the same, for the options of other programs.
    const Axis v = Axis::parse_values(opt.substr(opt.find('=') + 1), "--at 'X'");
    ASSERT_EQ(a.size(), c.values.size()) << opt;
    ASSERT_EQ(v.size(), c.values.size()) << opt;
    for (std::size_t i = 0; i < c.values.size(); ++i) {
      EXPECT_EQ(bits(a.value(i)), bits(c.values[i])) << opt << " value " << i << ": " << a.value(i);
      EXPECT_EQ(bits(v.value(i)), bits(c.values[i])) << opt << " value " << i;
    }
  }
  // Their messages name the option they came with.
  try {
    Axis::parse_values("lin:1:2", "--at 'D25MG=lin:1:2'");
    ADD_FAILURE() << "lin:1:2 accepted";
  } catch (const dk::BadInput& e) {
    EXPECT_EQ(std::string(e.what()),
              "malformed values 'lin:1:2' in --at 'D25MG=lin:1:2': expected v1,v2,... or "
              "lin:A:B:N or log:A:B:N with numbers A, B and a count N");
  }
  const Axis nan = Axis::parse("TEMP=nan");
  EXPECT_TRUE(std::isnan(nan.value(0)));
}

}  // namespace
