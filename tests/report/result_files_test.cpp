// The result files: evap_output.dat and the eleven ablateinput*.dat files, built from the
// run record. The fixed structure (line count, byte count, labels, empty lines, field
// forms) is checked for records of any content; the files of the reference runs' records,
// byte for byte, with the run (tests/app/result_files_test.cpp).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "core/run_record.h"
#include "report/ablate_files.h"
#include "report/line_writer.h"
#include "report/result_report.h"
#include "tests/support/result_files.h"
#include "tests/support/test_support.h"

namespace {

using dk::test::ablate_example;
using dk::test::expect_ablate_structure;
using dk::test::lines_of;
using dk::test::reference;
using dk::test::set_quantity;

using dk::RunRecord;

// A record with every reported quantity set to v.
RunRecord record_of(double v) {
  RunRecord r;
  // Lines of kind None are the report's empty lines and carry no quantity to store, so they are
  // passed over. Record members that the layout does not name keep the values of a fresh
  // RunRecord.
  for (const dk::ReportLine& line : dk::kReportLayout)
    if (line.kind != dk::FieldKind::None) set_quantity(r, line.quantity, v);
  return r;
}

// ---------------------------------------------------------------------------------------
// evap_output.dat

TEST(ResultReport, LabelsMatchReferenceAndStatedLengths) {
  // Label lengths as stated with the report layout: 18 for lines 1 to 5, 41 for line 27,
  // 30 for line 28, 24 for line 79, 25 for lines 30 to 87 otherwise, 21 for the rest.
  auto stated_length = [](int line) {
    if (line <= 5) return 18;
    if (line == 27) return 41;
    if (line == 28) return 30;
    if (line == 79) return 24;
    if (line >= 30 && line <= 87) return 25;
    return 21;
  };
  const std::vector<std::string> w = lines_of(reference("reference-h2", "evap_output.dat"));
  // Ends the test on a wrong line count, because the loop below indexes w up to 101.
  ASSERT_EQ(w.size(), 102u);
  for (int k = 0; k < dk::kReportLines; ++k) {
    const dk::ReportLine& line = dk::kReportLayout[k];
    SCOPED_TRACE("line " + std::to_string(k + 1));
    // An empty line has to be empty in the layout and in the reference file alike. It lacks even
    // the leading blank, so the length formula below does not hold for it.
    if (line.kind == dk::FieldKind::None) {
      EXPECT_EQ(line.label, "");
      EXPECT_EQ(w[k], "");
      continue;
    }
    const std::size_t n = static_cast<std::size_t>(stated_length(k + 1));
    EXPECT_EQ(line.label.size(), n);
    EXPECT_EQ(w[k].size(), 1 + n + static_cast<std::size_t>(line.w));
    EXPECT_EQ(w[k][0], ' ');
    EXPECT_EQ(w[k].substr(1, n), line.label);
  }
  // A few labels written out in full, inner and trailing blanks included.
  EXPECT_EQ(dk::kReportLayout[0].label, "Temperature (K) = ");
  EXPECT_EQ(dk::kReportLayout[9].label, "Na (mol/cm^2 s)    = ");
  EXPECT_EQ(dk::kReportLayout[26].label, "Total liquid cation flux (mol/cm^2 s)  = ");
  EXPECT_EQ(dk::kReportLayout[27].label, "Total gas flux (mol/cm^2 s) = ");
  EXPECT_EQ(dk::kReportLayout[35].label, "JOAblate  (mol/cm^2 s) = ");
  EXPECT_EQ(dk::kReportLayout[78].label, "Nusselt no            = ");
  EXPECT_EQ(dk::kReportLayout[98].label, "D Fe  gas (*m^2/s) = ");
}

TEST(ResultReport, EmptyLinesAndLineLengths) {
  // Counted from 1, unlike the vector indexes. With these eleven lines taken out, 91 lines hold a
  // label and a field.
  const std::vector<int> empty = {6, 14, 18, 26, 29, 37, 49, 56, 80, 88, 96};
  const std::vector<std::string> l = lines_of(dk::result_report(record_of(1.0)));
  ASSERT_EQ(l.size(), 102u);
  for (int k = 1; k <= 102; ++k) {
    const bool is_empty = std::find(empty.begin(), empty.end(), k) != empty.end();
    EXPECT_EQ(l[k - 1].empty(), is_empty) << "line " << k;
  }
  // Line lengths 1 + label + field: line 1 is 29, line 5 is 32, line 27 is 55.
  EXPECT_EQ(l[0].size(), 29u);
  EXPECT_EQ(l[4].size(), 32u);
  EXPECT_EQ(l[26].size(), 55u);
}

TEST(ResultReport, EveryFieldHasItsStatedForm) {
  // With every quantity 0.5 the field form of each line shows: F10.3 "     0.500",
  // F8.4 "  0.5000", F9.5 "  0.50000", E13.4 scale 1 "   5.0000E-01", scale 0
  // "   0.5000E+00". The line ranges are those of the report table.
  enum Form { None, F10_3, F8_4, F9_5, E1, E0 };
  // Line numbers that fall between the ranges, such as 6, 14 or 96, reach the final None. Each
  // return has the type Form, which lets the lambda's return type be deduced.
  auto stated = [](int line) {
    if (line == 1) return F10_3;
    if (line >= 2 && line <= 5) return E1;
    if (line >= 7 && line <= 13) return E1;
    if (line >= 15 && line <= 17) return F8_4;
    if (line >= 19 && line <= 25) return E0;
    if (line == 27 || line == 28) return E1;
    if (line >= 30 && line <= 36) return E1;
    if (line >= 38 && line <= 48) return E1;
    if (line >= 50 && line <= 55) return F9_5;
    if (line >= 57 && line <= 79) return E0;
    if (line >= 81 && line <= 87) return F8_4;
    if (line >= 89 && line <= 95) return F8_4;
    if (line >= 97 && line <= 102) return E1;
    return None;
  };
  const char* field[] = {"",          "     0.500",    "  0.5000",
                         "  0.50000", "   5.0000E-01", "   0.5000E+00"};
  // 0.5 is exact in binary, so rounding plays no part in the expected text, and the two E scales
  // give different mantissas for it (5.0000 and 0.5000).
  const std::vector<std::string> l = lines_of(dk::result_report(record_of(0.5)));
  ASSERT_EQ(l.size(), 102u);
  for (int k = 1; k <= 102; ++k) {
    const Form f = stated(k);
    const std::string& s = l[k - 1];
    if (f == None) {
      EXPECT_EQ(s, "") << "line " << k;
      continue;
    }
    const std::string want = field[f];
    // Sizes are unsigned: on a line shorter than the field the subtraction below would wrap to a
    // huge start position and substr would throw.
    ASSERT_GE(s.size(), want.size()) << "line " << k;
    EXPECT_EQ(s.substr(s.size() - want.size()), want) << "line " << k;
    EXPECT_EQ(s[0], ' ') << "line " << k;
    EXPECT_EQ(s.substr(1, s.size() - want.size() - 1), dk::kReportLayout[k - 1].label)
        << "line " << k;
  }
}

TEST(ResultReport, EachLineReportsItsQuantity) {
  // Lines that name a quantity by field: a record where only that quantity is 0.5 and
  // every other reported quantity 0.25 shows 0.5 on that line alone.
  struct Named {
    int line;
    dk::Quantity q;
  };
  // The form with a second value, as in {&RunRecord::XMELT, 3}, picks one element of an array
  // member; the plain form names a scalar member.
  const Named named[] = {
      {1, &RunRecord::TEMP},         {5, &RunRecord::DRDT},        {7, &RunRecord::JMG24},
      {8, &RunRecord::JSI28},        {9, &RunRecord::JFE54},       {10, &RunRecord::JNA},
      {11, &RunRecord::JCA24},       {12, &RunRecord::JAL24},      {13, &RunRecord::JO},
      {17, &RunRecord::JNAJMG},      {21, &RunRecord::ACTFEO},     {23, &RunRecord::ACTMGO},
      {27, &RunRecord::TOTFLUX},     {28, &RunRecord::JGASO2},     {36, &RunRecord::JOABLATE},
      {43, &RunRecord::FRACFE56},    {48, &RunRecord::FRACO18},    {50, &RunRecord::ALPHAFREEMG},
      {55, &RunRecord::ALPHAACTFE},  {67, &RunRecord::DMELTFE56},  {78, &RunRecord::PECLETO18},
      {79, &RunRecord::NUSSELTMULT}, {84, {&RunRecord::XMELT, 3}}, {87, &RunRecord::XOREL},
      {94, {&RunRecord::VOXIDE, 5}}, {95, &RunRecord::VMELT},      {102, &RunRecord::DALOGAS},
  };
  // 0.25 and 0.5 print differently in each field form (0.250 against 0.500 in F10.3), so a changed
  // quantity cannot hide behind rounding.
  const std::vector<std::string> base = lines_of(dk::result_report(record_of(0.25)));
  for (const Named& n : named) {
    // A new record for each entry keeps the previous entry's 0.5 from altering a second line.
    RunRecord r = record_of(0.25);
    set_quantity(r, n.q, 0.5);
    const std::vector<std::string> l = lines_of(dk::result_report(r));
    ASSERT_EQ(l.size(), 102u);
    for (int k = 0; k < 102; ++k) {
      // Both directions count: the named line has to change and the other 101 have to stay, so a
      // quantity shown on two lines fails just as one shown on the wrong line does.
      if (k + 1 == n.line)
        EXPECT_NE(l[k], base[k]) << "line " << n.line;
      else
        EXPECT_EQ(l[k], base[k]) << "line " << k + 1 << " changed for line " << n.line;
    }
  }
}

TEST(ResultReport, IllustrationLines) {
  // The made-up example lines of the four kinds.
  RunRecord r;
  r.TEMP = 2000.0;
  r.DRDT = 2.5e-6;
  r.GAMMAMG = 1.0;
  r.JSIJMG = 0.7322;
  const std::vector<std::string> l = lines_of(dk::result_report(r));
  ASSERT_EQ(l.size(), 102u);
  EXPECT_EQ(l[0], " Temperature (K) =   2000.000");
  EXPECT_EQ(l[4], " dr/dt (cm/s)    =    2.5000E-06");
  // With scale 0 the mantissa stays below one and the exponent makes up for it: 1.0 becomes
  // 0.1000E+01, where scale 1 would give 1.0000E+00.
  EXPECT_EQ(l[18], " Gamma Mg           =    0.1000E+01");
  EXPECT_EQ(l[14], " JSi/JMg            =   0.7322");
  // Zero in an E field, both forms; the x86-64 0/0 NaN (sign set) and a rounded-away
  // F value.
  EXPECT_EQ(l[6], " JMg (mol/cm^2 s)   =    0.0000E+00");
  EXPECT_EQ(l[19], " Gamma SiO          =    0.0000E+00");
  // Built from its bits so that the sign is certain, since the sign shows in the text as -NaN, set
  // to the right of the 13 columns.
  r.FRACNA = std::bit_cast<double>(std::uint64_t{0xFFF8000000000000});
  r.JNAJMG = 0.0;
  // With three decimals 1.0e6 needs 11 characters ("1000000.000"), one more than F10.3 has, so the
  // field fills with asterisks. In the same way 1000.0 needs 9 characters in F8.4 and 10 in F9.5.
  r.TEMP = 1.0e6;
  r.VMELT = 1000.0;
  r.ALPHAACTMG = 1000.0;
  const std::vector<std::string> m = lines_of(dk::result_report(r));
  EXPECT_EQ(m[43], " JNa/JNaablate          =          -NaN");
  EXPECT_EQ(m[16], " JNa/JMg            =   0.0000");
  EXPECT_EQ(m[0], " Temperature (K) = **********");
  EXPECT_EQ(m[94], " Vmelt  (cm^3/mole) = ********");
  EXPECT_EQ(m[50], " alpha 25Mg/24Mg actual = *********");
}

TEST(ResultReport, SizeIsFixedWhateverTheValues) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Chosen to strain the field widths: NaN and infinity of both signs, overflowing F fields,
  // three-digit exponents, signed zero, and -9.99996, which rounds up a digit in F8.4 to -10.0000
  // and then just fills its eight columns.
  const double values[] = {nan,
                           -nan,
                           std::bit_cast<double>(std::uint64_t{0xFFF8000000000000}),
                           inf,
                           -inf,
                           1e300,
                           -1e300,
                           std::numeric_limits<double>::max(),
                           -std::numeric_limits<double>::max(),
                           -1e-300,
                           std::numeric_limits<double>::denorm_min(),
                           -std::numeric_limits<double>::denorm_min(),
                           -0.0,
                           -123456789.0,
                           -9.99996,
                           1e100,
                           -1e-100};
  for (const double v : values) {
    const std::string text = dk::result_report(record_of(v));
    // The sum behind 3404: 102 newlines, 91 leading blanks, 2140 label characters and 1071 field
    // columns (one F10.3, 67 E13.4, 17 F8.4, 6 F9.5). A change to a label or a width in the layout
    // changes this total.
    EXPECT_EQ(text.size(), 3404u) << "value " << v;
    const std::vector<std::string> l = lines_of(text);
    ASSERT_EQ(l.size(), 102u) << "value " << v;
    for (int k = 0; k < 102; ++k) {
      const dk::ReportLine& line = dk::kReportLayout[k];
      const std::size_t n = line.kind == dk::FieldKind::None
                                ? 0
                                : 1 + line.label.size() + static_cast<std::size_t>(line.w);
      EXPECT_EQ(l[k].size(), n) << "line " << k + 1 << ", value " << v;
    }
    EXPECT_EQ(text.find('\r'), std::string::npos);
  }
  // A mixture: each line a different kind of value.
  RunRecord r;
  int k = 0;
  for (const dk::ReportLine& line : dk::kReportLayout)
    if (line.kind != dk::FieldKind::None)
      set_quantity(r, line.quantity, values[k++ % std::size(values)]);
  EXPECT_EQ(dk::result_report(r).size(), 3404u);
}

// ---------------------------------------------------------------------------------------
// ablateinput*.dat

TEST(AblateFiles, ExampleFirstSevenLines) {
  const RunRecord r = ablate_example();
  const dk::AblateCommon c = dk::ablate_common(r);
  // The steps are derived from the record and the common values, and ablate_file takes all three.
  // Entry k of the steps belongs to kAblateFiles[k], so both indexes have to agree.
  const auto steps = dk::ablate_time_steps(r, c);
  const std::string text = dk::ablate_file(r, c, dk::kAblateFiles[0], steps[0]);
  // FINISHSEC = 0.001 / 2.5e-6 = 400 s, FINISHMIN 6.66667; DTAUMG = 400 * 1.234e-5 /
  // 0.01 / 500000 = 9.872e-7.
  const std::string want =
      "   6.66667E+00\n"
      "   1.23400E-05\n"
      "   1.00000E-01\n"
      "  -2.50000E-06\n"
      "   9.87654E-01\n"
      "   9.87200E-07\n"
      "    500\n";
  // Only the start of the text is compared with numbers; the call after it checks the form of the
  // whole file. The fourth line is the rate 2.5e-6 of the division above, written with a minus
  // sign.
  EXPECT_EQ(text.substr(0, want.size()), want);
  expect_ablate_structure(text);
}

TEST(AblateFiles, TableOfFiles) {
  struct Row {
    const char* name;
    int layout;
    double RunRecord::*D;
    double RunRecord::*frac;
  };
  // The rows stand in the order of kAblateFiles, which is compared index by index, so moving a
  // file in the table means moving its row here.
  const Row rows[dk::kAblateFileCount] = {
      {"ablateinputMg.dat", 250, &RunRecord::DMELTMG, &RunRecord::FRACMG},
      {"ablateinputMg25.dat", 300, &RunRecord::DMELTMG25, &RunRecord::FRACMG25},
      {"ablateinputSi.dat", 350, &RunRecord::DMELTSI, &RunRecord::FRACSI},
      {"ablateinputSi29.dat", 400, &RunRecord::DMELTSI29, &RunRecord::FRACSI29},
      {"ablateinputFe.dat", 405, &RunRecord::DMELTFE, &RunRecord::FRACFE},
      {"ablateinputFe56.dat", 406, &RunRecord::DMELTFE56, &RunRecord::FRACFE56},
      {"ablateinputNa.dat", 407, &RunRecord::DMELTNA, &RunRecord::FRACNA},
      {"ablateinputCa.dat", 450, &RunRecord::DMELTCA, &RunRecord::FRACCA},
      {"ablateinputAl.dat", 500, &RunRecord::DMELTAL, &RunRecord::FRACAL},
      {"ablateinputO.dat", 650, &RunRecord::DMELTO, &RunRecord::FRACO},
      {"ablateinputO18.dat", 700, &RunRecord::DMELTO18, &RunRecord::FRACO18},
  };
  for (int k = 0; k < dk::kAblateFileCount; ++k) {
    SCOPED_TRACE(rows[k].name);
    EXPECT_STREQ(dk::kAblateFiles[k].name, rows[k].name);
    EXPECT_EQ(dk::kAblateFiles[k].layout, rows[k].layout);
    // Comparing member pointers shows which record member a file reads, whatever its value; a
    // comparison of values would miss a mix-up between two members that happen to be equal.
    EXPECT_EQ(dk::kAblateFiles[k].diffusivity, rows[k].D);
    EXPECT_EQ(dk::kAblateFiles[k].fractionation, rows[k].frac);
  }
}

TEST(AblateFiles, SizeIsFixedWhateverTheValues) {
  const double inf = std::numeric_limits<double>::infinity();
  for (const double v : {std::numeric_limits<double>::quiet_NaN(), -inf, inf, -1e300, 1e-300, -0.0,
                         std::numeric_limits<double>::denorm_min(), -123456.7}) {
    RunRecord r;
    // The radius gets v and the rate -v, so each extreme is tried with both signs across the
    // inputs. For v = -0.0 the rate is 0.0, and the time steps are then derived from a zero rate.
    r.RADIUS = v;
    r.DRDT = -v;
    for (const dk::AblateFile& f : dk::kAblateFiles) {
      r.*f.diffusivity = v;
      r.*f.fractionation = -v;
    }
    // Derived only after the loop has set the diffusivities and fractionations, because both calls
    // take the filled record.
    const dk::AblateCommon c = dk::ablate_common(r);
    const auto steps = dk::ablate_time_steps(r, c);
    for (int k = 0; k < dk::kAblateFileCount; ++k) {
      SCOPED_TRACE(dk::kAblateFiles[k].name);
      expect_ablate_structure(dk::ablate_file(r, c, dk::kAblateFiles[k], steps[k]));
    }
  }
}

}  // namespace
