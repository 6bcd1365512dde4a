// Reading an ablateinput file: the values of the program's own files, and every way a file
// can fail to describe a run, each named by its line and field.
#include <gtest/gtest.h>

#include <string>

#include "ablate/ablate_file.h"
#include "core/program_exit.h"
#include "tests/support/test_support.h"

namespace dk::ablate {
namespace {

// Gives the BadInput text, or "(read)" when the bytes parse, so that a file accepted by mistake
// fails the comparison with its expected message. The name is passed with its quotes because the
// messages begin with it as given.
std::string message_of(const std::string& bytes) {
  try {
    (void)parse_ablate_file(bytes, "'f.dat'");
  } catch (const BadInput& e) {
    return e.what();
  }
  return "(read)";
}

// Lines 1 to 7 of a file, the legend left out (which the reader never reads).
std::string lines(const char* finish, const char* d, const char* r, const char* rate,
                  const char* beta, const char* dtau, const char* n) {
  return std::string(finish) + "\n" + d + "\n" + r + "\n" + rate + "\n" + beta + "\n" + dtau +
         "\n" + n + "\n";
}

TEST(AblateFile, ReadsTheProgramsFileAsWritten) {
  const AblateFile f = parse_ablate_file(test::reference("reference-h2", "ablateinputMg.dat"), "");
  // Compared without a tolerance: the reader must give the very double that the compiler makes of
  // the same digits.
  EXPECT_EQ(f.finish_minutes, 3.94632);
  EXPECT_EQ(f.diffusivity, 1.20669e-05);
  EXPECT_EQ(f.radius, 0.25);
  EXPECT_EQ(f.ablation_rate, -1.05584e-05);
  EXPECT_EQ(f.beta, 0.396495);
  EXPECT_EQ(f.time_step, 9.14301e-08);
  EXPECT_EQ(f.report_interval, 500);
  EXPECT_EQ(f.finish_seconds(), 3.94632 * 60);
  // Steps between rows times the dimensionless step, turned into seconds by R0^2 / D: about 0.2368
  // s here, a thousandth of the 236.78 s run. As the comparison is exact, reordering the
  // arithmetic in row_interval() could fail it by a last bit.
  EXPECT_EQ(f.row_interval(), 500 * 9.14301e-08 * 0.25 * 0.25 / 1.20669e-05);
  // CR LF line ends, a last line without its line feed, Fortran's exponent letter.
  const AblateFile g = parse_ablate_file("1.5\r\n 2D-5 \r\n0.1\r\n-1e-6\r\n2\r\n1e-7\r\n  7", "");
  EXPECT_EQ(g.diffusivity, 2e-5);
  EXPECT_EQ(g.report_interval, 7);
}

TEST(AblateFile, RefusesAFileThatCannotDescribeARunNamingLineAndField) {
  const struct {
    std::string bytes, message;
  } cases[] = {
      {"1\n2\n", "'f.dat' has 2 lines: an ablation input has seven values, one a line"},
      {"", "'f.dat' has 0 lines: an ablation input has seven values, one a line"},
      // The program's NaN of an element the melt holds none of: named as such.
      {lines("1", "1e-5", "0.25", "-1e-5", "   -NaN", "1e-7", "500"),
       "'f.dat' line 5 (surface fractionation J/Jablate): '-NaN' is not a number: the melt holds "
       "none of this element (its flux and its content are both 0, and dravenkoltar writes their "
       "ratio as NaN), so there is nothing of it to follow"},
      {lines("1", "1e-5", "0.25", "-1e-5", "inf", "1e-7", "500"),
       "'f.dat' line 5 (surface fractionation J/Jablate): 'inf' is not a finite number"},
      {lines("INF", "1e-5", "0.25", "0.00000E+00", "0.4", "INF", "500"),
       "'f.dat' line 1 (finish time in minutes): 'INF' is not a finite number"},
      {lines("1", "1e-5", "0.25", "0.00000E+00", "0.4", "1e-7", "500"),
       "'f.dat' line 4 (ablation rate in cm/s): 0 is not below 0: the surface must recede (a "
       "rate of 0 never finishes)"},
      {lines("1", "1e-5", "0.25", "2e-6", "0.4", "1e-7", "500"),
       "'f.dat' line 4 (ablation rate in cm/s): 2e-06 is not below 0: the surface must recede "
       "(a rate of 0 never finishes)"},
      {lines("1", "-1e-5", "0.25", "-1e-5", "0.4", "1e-7", "500"),
       "'f.dat' line 2 (diffusion coeff in cm^2/sec): -1e-05 is not above 0"},
      {lines("1", "0", "0.25", "-1e-5", "0.4", "1e-7", "500"),
       "'f.dat' line 2 (diffusion coeff in cm^2/sec): 0 is not above 0"},
      {lines("1", "1e-5", "0", "-1e-5", "0.4", "1e-7", "500"),
       "'f.dat' line 3 (initial radius in cm): 0 is not above 0"},
      {lines("1", "1e-5", "0.25", "-1e-5", "-0.4", "1e-7", "500"),
       "'f.dat' line 5 (surface fractionation J/Jablate): -0.4 is below 0"},
      {lines("1", "1e-5", "0.25", "-1e-5", "0.4", "0", "500"),
       "'f.dat' line 6 (dimensionless time step): 0 is not above 0"},
      {lines("1", "1e-5", "0.25", "-1e-5", "0.4", "1e-7", "0"),
       "'f.dat' line 7 (report interval): '0' is not a whole number of steps from 1"},
      {lines("1", "1e-5", "0.25", "-1e-5", "0.4", "1e-7", "2.5"),
       "'f.dat' line 7 (report interval): '2.5' is not a whole number of steps from 1"},
      {lines("1", "1e-5 cm2/s", "0.25", "-1e-5", "0.4", "1e-7", "500"),
       "'f.dat' line 2 (diffusion coeff in cm^2/sec): '1e-5 cm2/s' is not a number"},
      {lines("1", "", "0.25", "-1e-5", "0.4", "1e-7", "500"),
       "'f.dat' line 2 (diffusion coeff in cm^2/sec): no value"},
      // A radius whose square is 0 or infinite in a double gives no time scale R^2/D, in
      // which the step is given: the radius is to blame, not the step.
      {lines("1", "1e-5", "1e-300", "-1e-5", "0.4", "1e-7", "500"),
       "'f.dat' line 3 (initial radius in cm): 1e-300 is too small to square: the time scale "
       "R^2/D, in which the time step is given, would be 0"},
      {lines("1", "1e-5", "1e300", "-1e-5", "0.4", "1e-7", "500"),
       "'f.dat' line 3 (initial radius in cm): 1e+300 is too large to square: the time scale "
       "R^2/D, in which the time step is given, would be infinite"},
      // 1 step of 1e-320 in D t / R0^2 with R0 = 1e-10 cm: 1e-335 s, below the doubles.
      {lines("1", "1e-5", "1e-10", "-1e-5", "0.4", "1e-320", "1"),
       "'f.dat' line 6 (dimensionless time step): 1e-320 gives no time between rows that a double "
       "can hold"},
  };
  for (const auto& c : cases) EXPECT_EQ(message_of(c.bytes), c.message) << c.bytes;
  // The program's own Fe and Na files of a melt without FeO and Na2O.
  for (const char* file : {"ablateinputFe.dat", "ablateinputFe56.dat", "ablateinputNa.dat"})
    EXPECT_NE(message_of(test::reference("nofe-nona-1912K", file))
                  .find("the melt holds none of this element"),
              std::string::npos)
        << file;
}

TEST(AblateFile, APairSharesItsSphereAndRows) {
  const AblateFile light = parse_ablate_file(test::reference("cai-1476K", "ablateinputMg.dat"), "");
  const AblateFile heavy =
      parse_ablate_file(test::reference("cai-1476K", "ablateinputMg25.dat"), "");
  EXPECT_NO_THROW(check_pair(light, heavy, "'l'", "'h'"));
  AblateFile other = heavy;
  // A relative change of 1e-7 must already be refused, so check_pair may not compare the rates
  // with a looser tolerance. The unchanged pair passed above, which leaves this field as the
  // cause.
  other.ablation_rate *= 1.0000001;
  try {
    check_pair(light, other, "'l'", "'h'");
    // Without this a check_pair that throws nothing would skip the handler and the test would
    // pass.
    ADD_FAILURE() << "a pair of two rates was accepted";
  } catch (const BadInput& e) {
    // The second file is named as the one that differs, and the first as its measure. EXPECT_STREQ
    // compares the characters, where EXPECT_EQ on what() would compare pointers.
    EXPECT_STREQ(e.what(),
                 "'h' line 4 (ablation rate in cm/s) differs from 'l''s: the two tracers of a "
                 "pair share the sphere and its rows (lines 1, 3, 4 and 7)");
  }
}

}  // namespace
}  // namespace dk::ablate
