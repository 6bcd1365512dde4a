// The console number form and the free-form line. Expected strings are the worked
// examples of the console report, the two decided cases of the digit generation
// (0.09674110946 and 999999999999999.9), and hand derivations from the digit strings
// of the generation (scaled double, 17 truncated digits, ties away from zero).
#include "core/console.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

namespace {

struct Case {
  double x;
  const char* text;  // prefix included
};

void expect_forms(std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(dk::console_number(c.x), c.text) << std::hexfloat << c.x;
    char buf[dk::kConsoleNumberMax];
    const std::size_t n = dk::console_number(c.x, buf);
    EXPECT_EQ(std::string(buf, n), c.text) << std::hexfloat << c.x;
  }
}

TEST(ConsoleNumber, WorkedExamples) {
  expect_forms({
      {1.0, "  1.00000000000000"},
      {0.5, "  0.500000000000000"},
      {123.456, "  123.456000000000"},
      {1e14, "  100000000000000."},
      {0.1, "  0.100000000000000"},
      {0.05, "  5.000000000000000E-002"},
      {1e-4, "  1.000000000000000E-004"},
      {1e15, "  1.000000000000000E+015"},
      {6.02e23, "  6.020000000000000E+023"},
      {0.0, "  0.000000000000000"},
  });
}

TEST(ConsoleNumber, SignPrefixFollowsTheSignBit) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  expect_forms({
      {-1.0, " -1.00000000000000"},
      {-0.05, " -5.000000000000000E-002"},
      {-0.0, " -0.000000000000000"},
      {std::copysign(nan, 1.0), "  NaN"},
      {std::copysign(nan, -1.0), " -NaN"},
      {inf, "  INF"},
      {-inf, " -INF"},
      // Subnormals print as zero but keep their sign.
      {1e-310, "  0.000000000000000"},
      {-1e-310, " -0.000000000000000"},
      {std::numeric_limits<double>::denorm_min(), "  0.000000000000000"},
  });
  // A NaN with a payload is still NaN.
  expect_forms({{std::bit_cast<double>(0x7ff0000000000001ULL), "  NaN"},
                {std::bit_cast<double>(0xfff8000000000123ULL), " -NaN"}});
}

TEST(ConsoleNumber, FixedAndExponentFormBoundaries) {
  expect_forms({
      // The largest double below 0.1 (0.09999999999999999167) scales to exactly 10 and
      // so reads as 0.1: fixed form.
      {std::nextafter(0.1, 0.0), "  0.100000000000000"},
      {0.09, "  9.000000000000000E-002"},
      // 999999999999999: 15 integer digits, the number ends in its point.
      {999999999999999.0, "  999999999999999."},
      // 999999999999999.9 reaches 1e15 at 15 digits, so exponent form; its scaled double
      // 9.99999999999999822... has 16-digit form 9.999999999999998.
      {999999999999999.9, "  9.999999999999998E+014"},
      // The largest double below 1 scales to 9.99999999999999822...: at 15 digits the carry
      // makes a new integer digit, 1.00000000000000.
      {std::nextafter(1.0, 0.0), "  1.00000000000000"},
      {0.99999999999999995, "  1.00000000000000"},  // this literal is the double 1.0
      {12345678901234.5, "  12345678901234.5"},
      {0.123456789012345678, "  0.123456789012346"},
      {10.25, "  10.2500000000000"},  // scaled 1.02499999999999991118: 15 digits round up
      {-999.9996, " -999.999600000000"},
  });
}

TEST(ConsoleNumber, SixteenDigitsComeFromTheDigitGeneration) {
  expect_forms({
      // Decided: the scaled double 9.6741109460000007... gives the 16th digit 1.
      {0.09674110946, "  9.674110946000001E-002"},
      // Scaled 1.7976931348623146 (10^307 is rounded), not the exact ...3157.
      {DBL_MAX, "  1.797693134862315E+308"},
      {-DBL_MAX, " -1.797693134862315E+308"},
      {DBL_MIN, "  2.225073858507203E-308"},  // scaled 2.2250738585072027
      {1e-100, "  1.000000000000000E-100"},   // scaled 1.0000000000000004, digit 17 = 4
      {1e100, "  1.000000000000000E+100"},
      // 10^299 by binary powering is rounded: 1e300 scales to 9.9999999999999946...
      {1e300, "  9.999999999999995E+299"},
      {0x1p-877, "  9.924161033296100E-265"},  // scaled 9.9241610332960998
      {0x1p-681, "  9.967194951097571E-206"},  // scaled 9.9671949510975714
  });
}

// Every printed form reads back to within the 16-digit rounding of the value, and has the
// shape its range selects: fixed with 15 significant digits for 0.1 <= |x| < 1e15,
// otherwise exactly 24 characters d.ddddddddddddddd E sign three digits.
TEST(ConsoleNumber, RandomValuesReadBackWithTheRightShape) {
  std::mt19937_64 rng(6);
  int wrong = 0;
  for (int i = 0; i < 20000; ++i) {
    double x;
    do {
      x = std::bit_cast<double>(rng());
    } while (!std::isfinite(x) || std::fpclassify(x) == FP_SUBNORMAL);
    const std::string s = dk::console_number(x);
    std::string why;
    const std::string prefix = std::signbit(x) ? " -" : "  ";
    const std::string body = s.substr(2);
    const double ax = std::fabs(x);
    const double back = std::strtod(body.c_str(), nullptr);
    if (s.compare(0, 2, prefix) != 0) why = "prefix";
    const bool fixed = ax >= 0.1 && ax < 1e15;
    if (fixed) {
      // 15 significant digits: drop the point and leading zeros.
      std::string digits;
      for (char c : body)
        if (c != '.') digits.push_back(c);
      digits.erase(0, digits.find_first_not_of('0'));
      if (digits.size() != 15 || body.find('.') == std::string::npos) why = "fixed shape";
      if (std::fabs(back - ax) > 1e-14 * ax) why = "fixed value";
    } else {
      const bool shape = s.size() == 24 && body[0] >= '1' && body[0] <= '9' && body[1] == '.' &&
                         body[17] == 'E' && (body[18] == '+' || body[18] == '-');
      if (!shape) why = "exponent shape";
      const std::string mant = body.substr(0, 17);
      const int exp = std::atoi(body.substr(18).c_str());
      const double v = std::strtod((mant + "e" + std::to_string(exp)).c_str(), nullptr);
      if (ax != 0 && std::fabs(v - ax) > 1e-14 * ax) why = "exponent value";
    }
    if (!why.empty() && ++wrong <= 5)
      ADD_FAILURE() << why << ": " << std::hexfloat << x << " printed as \"" << s << "\"";
  }
  EXPECT_EQ(wrong, 0);
}

TEST(FormatLine, LeadingBlankItemsInOrderAndLineFeed) {
  // The worked line: one blank, P total =, two blanks, 1.00000000000000, a blank and bar.
  EXPECT_EQ(dk::format_line({"P total =", 1.0, " bar"}), " P total =  1.00000000000000 bar\n");
  EXPECT_EQ(dk::format_line({"PH2 =", 1e-4}), " PH2 =  1.000000000000000E-004\n");
  // The trailing blank of the text and the number's two-blank prefix: three blanks.
  EXPECT_EQ(dk::format_line({"Nusselt multiplier = ", 1.0}),
            " Nusselt multiplier =   1.00000000000000\n");
  // A line of the single text " " is two blanks.
  EXPECT_EQ(dk::format_line({" "}), "  \n");
  EXPECT_EQ(dk::format_line({}), " \n");
  // Numbers side by side, no separator: the prefixes separate them.
  EXPECT_EQ(dk::format_line({1.0, -1.0, "x"}), "   1.00000000000000 -1.00000000000000x\n");
  // Trailing blanks stay.
  EXPECT_EQ(dk::format_line({"r =", 0.5, "   "}), " r =  0.500000000000000   \n");
  // Banner rows are 42-character texts, 43 characters on the console.
  const std::string banner = "     ! Returns dr/dt for a silicate melt !";
  ASSERT_EQ(banner.size(), 42u);
  EXPECT_EQ(dk::format_line({std::string_view(banner)}), " " + banner + "\n");
}

TEST(FormatLine, LongLinesAreNeverWrapped) {
  const std::string text(300, 'a');
  const std::string line =
      dk::format_line({std::string_view(text), 0.05, std::string_view(text), 6.02e23});
  EXPECT_EQ(line, " " + text + "  5.000000000000000E-002" + text + "  6.020000000000000E+023\n");
}

TEST(FormatLine, StringConsoleCollectsLinesInOrder) {
  dk::StringConsole console;
  console.line({"Enter SHRINKO2:"});
  console.line({"DRDT = ", -1.5e-7});
  console.line({" "});
  EXPECT_EQ(console.text, " Enter SHRINKO2:\n DRDT =  -1.500000000000000E-007\n  \n");
}

}  // namespace
