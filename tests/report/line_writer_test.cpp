// Fixed-format number editing and the line writer of the result files.
//
// Every expected field below is derived by hand from the editing rules: the 17-digit
// truncated expansion of the scaled double, rounding at the deciding digit with ties away
// from zero, then the layout of the F, E or I field.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>

#include "report/line_writer.h"

namespace {

enum class Kind { F, E, I };

struct FieldCase {
  std::uint64_t bits;  // the double's bits (F, E) or the integer's two's complement (I)
  Kind kind;
  int w, d, scale;
  const char* written;
  const char* why;
};

constexpr std::uint64_t B(double x) { return std::bit_cast<std::uint64_t>(x); }
constexpr std::uint64_t Int(long long v) { return std::bit_cast<std::uint64_t>(v); }

constexpr std::uint64_t kNaN = 0x7FF8000000000000;     // quiet NaN, sign clear
constexpr std::uint64_t kNegNaN = 0xFFF8000000000000;  // x86-64 default NaN (0/0)
constexpr std::uint64_t kSignallingNaN = 0x7FF0000000000001;
constexpr std::uint64_t kInf = 0x7FF0000000000000;
constexpr std::uint64_t kNegInf = 0xFFF0000000000000;
constexpr std::uint64_t kNegZero = 0x8000000000000000;
constexpr std::uint64_t kMinSub = 0x0000000000000001;  // smallest subnormal
constexpr std::uint64_t kMaxSub = 0x000FFFFFFFFFFFFF;  // largest subnormal
constexpr std::uint64_t kNegMinSub = 0x8000000000000001;

std::string edit(const FieldCase& c) {
  switch (c.kind) {
    case Kind::F:
      return dk::edit_f(std::bit_cast<double>(c.bits), c.w, c.d);
    case Kind::E:
      return dk::edit_e(std::bit_cast<double>(c.bits), c.w, c.d, c.scale);
    case Kind::I:
      return dk::edit_i(std::bit_cast<long long>(c.bits), c.w);
  }
  return {};
}

// The table of edge cases given with the number-editing rules, row by row.
const FieldCase kStatedCases[] = {
    {B(1.23456e-5), Kind::E, 13, 4, 1, "   1.2346E-05", ""},
    {B(1.23456e-5), Kind::E, 13, 4, 0, "   0.1235E-04", ""},
    {B(-1.23456e-5), Kind::E, 13, 4, 1, "  -1.2346E-05", ""},
    {B(-1.23456e-5), Kind::E, 13, 4, 0, "  -0.1235E-04", ""},
    {B(0.5), Kind::E, 13, 4, 0, "   0.5000E+00", ""},
    {B(0.5), Kind::E, 13, 4, 1, "   5.0000E-01", ""},
    {B(9.99996), Kind::E, 13, 4, 1, "   1.0000E+01", "carry out of d1 raises f"},
    {B(1e-100), Kind::E, 13, 4, 1, "   1.0000-100", "three-digit exponent, no E"},
    {B(1e100), Kind::E, 13, 4, 0, "   0.1000+101", ""},
    {B(0.0), Kind::E, 13, 4, 1, "   0.0000E+00", "zero takes scale 0"},
    {kNegZero, Kind::E, 13, 5, 1, "  0.00000E+00", "negative zero unsigned"},
    {B(123456.7), Kind::E, 13, 5, 1, "  1.23457E+05", ""},
    {B(-2.5e-6), Kind::E, 13, 5, 1, " -2.50000E-06", ""},
    {B(0.5), Kind::F, 8, 4, 0, "  0.5000", ""},
    {B(-0.5), Kind::F, 8, 4, 0, " -0.5000", ""},
    {B(0.00004), Kind::F, 8, 4, 0, "  0.0000", "rounds to zero"},
    {B(-0.00004), Kind::F, 8, 4, 0, "  0.0000", "rounds to zero: no sign"},
    {B(0.00006), Kind::F, 8, 4, 0, "  0.0001", ""},
    {B(0.0), Kind::F, 8, 4, 0, "  0.0000", ""},
    {B(12.34567), Kind::F, 8, 4, 0, " 12.3457", ""},
    {B(-123.4567), Kind::F, 8, 4, 0, "********", "sign leaves no room"},
    {B(1234.5), Kind::F, 8, 4, 0, "********", ""},
    {B(0.98), Kind::F, 9, 5, 0, "  0.98000", ""},
    {B(1873.15), Kind::F, 10, 3, 0, "  1873.150", ""},
    {B(0.15), Kind::F, 5, 1, 0, "  0.2", "0.15 x 10 is exactly 1.5"},
    {Int(500), Kind::I, 6, 0, 0, "   500", ""},
    {Int(-7), Kind::I, 6, 0, 0, "    -7", ""},
    {kNaN, Kind::E, 13, 4, 1, "          NaN", ""},
    {kNegNaN, Kind::E, 13, 4, 1, "         -NaN", ""},
    {kInf, Kind::E, 13, 5, 1, "          INF", ""},
    {kNegInf, Kind::F, 8, 4, 0, "    -INF", ""},
};

// Further corners of the same rules.
const FieldCase kMoreCases[] = {
    // Subnormal values: digit string all zeros with f = 0, but not zero, so an E field
    // keeps its scale (p = f - k = -1 with scale 1) and its sign.
    {kMinSub, Kind::E, 13, 4, 1, "   0.0000E-01", "subnormal, scale 1"},
    {kMinSub, Kind::E, 13, 4, 0, "   0.0000E+00", "subnormal, scale 0"},
    {kMaxSub, Kind::E, 13, 4, 1, "   0.0000E-01", "largest subnormal"},
    {kNegMinSub, Kind::E, 13, 4, 1, "  -0.0000E-01", "negative subnormal"},
    {kNegMinSub, Kind::E, 13, 4, 0, "  -0.0000E+00", "negative subnormal"},
    {kMinSub, Kind::E, 13, 5, 1, "  0.00000E-01", "subnormal, E13.5"},
    {kNegMinSub, Kind::F, 8, 4, 0, " -0.0000", "f = 0, d + f > 0: not a rounded zero"},
    {kMinSub, Kind::F, 8, 4, 0, "  0.0000", ""},
    // Negative zero is positive zero everywhere.
    {kNegZero, Kind::F, 8, 4, 0, "  0.0000", ""},
    {kNegZero, Kind::F, 9, 5, 0, "  0.00000", ""},
    {kNegZero, Kind::F, 10, 3, 0, "     0.000", ""},
    {kNegZero, Kind::E, 13, 4, 1, "   0.0000E+00", ""},
    {kNegZero, Kind::E, 13, 4, 0, "   0.0000E+00", ""},
    {B(0.0), Kind::E, 13, 5, 1, "  0.00000E+00", ""},
    // Carry through all kept digits.
    {B(9.99996), Kind::E, 13, 4, 0, "   0.1000E+02", "9999|9 carries"},
    {B(-9.99996), Kind::E, 13, 4, 1, "  -1.0000E+01", ""},
    {B(9.99996), Kind::F, 8, 4, 0, " 10.0000", "carry adds an integer digit"},
    {B(0.99996), Kind::F, 8, 4, 0, "  1.0000", "carry from below 1 to 1"},
    {B(-99.99996), Kind::F, 8, 4, 0, "********", "carry to 100 with a sign: no room"},
    {B(9.99996e99), Kind::E, 13, 4, 1, "   1.0000+100", "carry into a 3-digit exponent"},
    // Exponents of 100 or more, both signs of value and exponent.
    {B(1e100), Kind::E, 13, 4, 1, "   1.0000+100", ""},
    {B(1e-100), Kind::E, 13, 4, 0, "   0.1000E-99", "p = -99 keeps the E"},
    {B(1e-99), Kind::E, 13, 4, 1, "   1.0000E-99", ""},
    {B(-1e-100), Kind::E, 13, 4, 1, "  -1.0000-100", ""},
    {B(-1e100), Kind::E, 13, 4, 0, "  -0.1000+101", ""},
    {B(1.5e-300), Kind::E, 13, 4, 1, "   1.5000-300", ""},
    {B(1.7976931348623157e308), Kind::E, 13, 4, 1, "   1.7977+308", "largest double"},
    {B(1.7976931348623157e308), Kind::E, 13, 4, 0, "   0.1798+309", ""},
    {B(-2.2250738585072014e-308), Kind::E, 13, 4, 1, "  -2.2251-308", "smallest normal"},
    // NaN and INF in narrow fields: three letters, four with the sign, else asterisks.
    {kNegNaN, Kind::F, 4, 1, 0, "-NaN", ""},
    {kNegNaN, Kind::F, 3, 1, 0, "***", "no room for the sign"},
    {kNegNaN, Kind::E, 3, 1, 1, "***", ""},
    {kNaN, Kind::F, 3, 1, 0, "NaN", ""},
    {kNaN, Kind::E, 2, 1, 0, "**", ""},
    {kSignallingNaN, Kind::E, 13, 4, 0, "          NaN", "any nonzero fraction"},
    {kNegInf, Kind::E, 13, 4, 1, "         -INF", ""},
    {kNegInf, Kind::E, 4, 1, 1, "-INF", ""},
    {kNegInf, Kind::E, 3, 1, 1, "***", ""},
    {kInf, Kind::F, 3, 1, 0, "INF", ""},
    {kInf, Kind::F, 10, 3, 0, "       INF", ""},
    // Overflow and the narrowest layouts.
    {B(1.5), Kind::E, 8, 4, 1, "********", "r < 0"},
    {B(1.5), Kind::E, 8, 4, 0, "********", "r < 0"},
    {B(1.5), Kind::E, 9, 4, 1, "*********", "r = 0 with scale 1"},
    {B(1.5), Kind::E, 9, 4, 0, ".1500E+01", "r = 0 with scale 0: no leading 0"},
    {B(-1.5), Kind::E, 10, 4, 0, "-.1500E+01", ""},
    {B(-1.5), Kind::E, 10, 4, 1, "**********", ""},
    {B(-1.5), Kind::E, 9, 4, 0, "*********", ""},
    {B(0.5), Kind::F, 5, 4, 0, ".5000", "r = 0: no leading 0"},
    {B(-0.5), Kind::F, 6, 4, 0, "-.5000", ""},
    {B(0.5), Kind::F, 4, 4, 0, "****", "r < 0"},
    {B(-0.5), Kind::F, 5, 4, 0, "*****", ""},
    {B(1.0e6), Kind::F, 10, 3, 0, "**********", "a million kelvin"},
    {B(999999.9996), Kind::F, 10, 3, 0, "**********", "rounds up to seven digits"},
    {B(999999.9994), Kind::F, 10, 3, 0, "999999.999", "fills the field exactly"},
    {B(1000.0), Kind::F, 9, 5, 0, "*********", ""},
    {B(1000.0), Kind::F, 8, 4, 0, "********", ""},
    {B(-12.34567), Kind::F, 8, 4, 0, "-12.3457", ""},
    // Values below 1 in F fields.
    {B(0.0123), Kind::F, 8, 4, 0, "  0.0123", "one zero after the point"},
    {B(-0.0123), Kind::F, 8, 4, 0, " -0.0123", ""},
    {B(-0.00006), Kind::F, 8, 4, 0, " -0.0001", "rounds away from zero: keeps its sign"},
    {B(0.25), Kind::F, 5, 1, 0, "  0.3", "tie away from zero"},
    {B(0.05), Kind::F, 5, 1, 0, "  0.1", "the deciding digit is d1"},
    {B(-0.05), Kind::F, 5, 1, 0, " -0.1", ""},
    {B(0.04), Kind::F, 5, 1, 0, "  0.0", ""},
    {B(-0.04), Kind::F, 5, 1, 0, "  0.0", "rounded zero, no sign"},
    // Integers.
    {Int(0), Kind::I, 6, 0, 0, "     0", ""},
    {Int(500), Kind::I, 3, 0, 0, "500", ""},
    {Int(500), Kind::I, 2, 0, 0, "**", ""},
    {Int(-7), Kind::I, 2, 0, 0, "-7", ""},
    {Int(-7), Kind::I, 1, 0, 0, "*", ""},
    {Int(-123456), Kind::I, 6, 0, 0, "******", ""},
};

const char* kind_name(Kind k) { return k == Kind::F ? "F" : k == Kind::E ? "E" : "I"; }

void check(const FieldCase& c) {
  const std::string got = edit(c);
  EXPECT_EQ(got, c.written) << "bits 0x" << std::hex << c.bits << std::dec << " in "
                            << kind_name(c.kind) << c.w << "." << c.d << " scale " << c.scale
                            << (c.why[0] ? " (" : "") << c.why << (c.why[0] ? ")" : "");
  EXPECT_EQ(got.size(), static_cast<std::size_t>(c.w));
}

TEST(NumberEditing, StatedEdgeCases) {
  for (const FieldCase& c : kStatedCases) check(c);
}

TEST(NumberEditing, MoreEdgeCases) {
  for (const FieldCase& c : kMoreCases) check(c);
}

TEST(NumberEditing, BufferFormWritesExactlyWCharacters) {
  // The char* forms write the w characters and nothing beyond them.
  char buf[16];
  for (char& ch : buf) ch = '#';
  dk::edit_e(-2.5e-6, 13, 5, 1, buf);
  EXPECT_EQ(std::string(buf, 13), " -2.50000E-06");
  EXPECT_EQ(buf[13], '#');
  for (char& ch : buf) ch = '#';
  dk::edit_f(0.5, 8, 4, buf);
  EXPECT_EQ(std::string(buf, 8), "  0.5000");
  EXPECT_EQ(buf[8], '#');
  for (char& ch : buf) ch = '#';
  dk::edit_i(500, 6, buf);
  EXPECT_EQ(std::string(buf, 6), "   500");
  EXPECT_EQ(buf[6], '#');
}

TEST(LineWriter, TwoEndsOfLineGiveAnEmptyLine) {
  std::string out;
  dk::LineWriter w(out);
  w.begin();
  w.blanks(1);
  w.text("a");
  w.end_line();
  w.end_line();
  w.text("b");
  w.end();
  EXPECT_EQ(out, " a\n\nb\n");
}

TEST(LineWriter, TrailingBlanksAndLiteralsAreKept) {
  std::string out;
  dk::LineWriter w(out);
  w.begin();
  w.blanks(1);
  w.text("  dimensionless time step ");
  w.end_line();
  w.blanks(2);
  w.end();
  EXPECT_EQ(out, "   dimensionless time step \n  \n");
}

TEST(LineWriter, ScaleCarriesWithinAWriteOperationOnly) {
  std::string out;
  dk::LineWriter w(out);
  w.begin();
  w.e(0.5, 13, 4);  // a write operation starts with scale 0
  w.end_line();
  w.scale(1);
  w.e(0.5, 13, 4);
  w.end_line();
  w.f(0.5, 8, 4);  // F fields do not use or reset the scale
  w.end_line();
  w.e(0.5, 13, 4);  // still scale 1, two fields later
  w.end_line();
  w.e(0.0, 13, 4);  // zero takes scale 0 for its own field only
  w.e(0.5, 13, 4);
  w.end();
  w.begin();  // a new write operation: scale back to 0
  w.e(0.5, 13, 4);
  w.end();
  EXPECT_EQ(out,
            "   0.5000E+00\n"
            "   5.0000E-01\n"
            "  0.5000\n"
            "   5.0000E-01\n"
            "   0.0000E+00   5.0000E-01\n"
            "   0.5000E+00\n");
}

TEST(LineWriter, FreshWriterStartsAtScaleZero) {
  std::string out;
  dk::LineWriter w(out);
  w.e(1.23456e-5, 13, 4);
  w.end();
  EXPECT_EQ(out, "   0.1235E-04\n");
}

TEST(LineWriter, FieldsAppendAfterExistingText) {
  std::string out = "kept";
  dk::LineWriter w(out);
  w.begin();
  w.scale(1);
  w.blanks(1);
  w.e(6.666666666666667, 13, 5);
  w.i(500, 6);
  w.f(-0.5, 8, 4);
  w.end();
  EXPECT_EQ(out, "kept   6.66667E+00   500 -0.5000\n");
}

}  // namespace
