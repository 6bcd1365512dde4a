// The report of dravenkoltar --check (app/options.h): every field, then the warnings with
// their lines; a malformed line with its field, its text and the reader's message; and no
// warning for the shipped example and the reference inputs.
#include "app/options.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

using dk::test::read_bytes;
using dk::test::split_lines;

const fs::path kSource = DK_SOURCE_DIR;

// The example with line `line` (from 1) replaced.
std::string with_line(int line, const std::string& text) {
  return dk::test::with_fields(dk::test::example_input(), {{line, text}});
}

// The quoted '0' and the value 0 are fixed in this text, so it fits only a field such as 0,25,
// where a lone 0 stands before the comma.
const std::string kLostComma =
    "the comma after '0' ends the value, which reads as 0; the digits after it are not read "
    "(a decimal comma? write a point)";
const std::string kRadiusZero = "RADIUS = 0 cm: must be positive (the sphere's radius)";

// A report without warnings has status 0 and closes with the name it was given. The trace carries
// the real path, since every report here is labelled x.dat.
TEST(InputCheck, TheShippedExampleAndTheReferenceInputsAreClean) {
  std::vector<fs::path> files = {kSource / "examples/evap_input.dat"};
  for (const char* name : dk::test::kReferenceRuns)
    files.push_back(kSource / "tests/reference" / name / "evap_input.dat");
  for (const fs::path& f : files) {
    SCOPED_TRACE(f.string());
    ASSERT_TRUE(fs::exists(f));
    const dk::CheckReport r = dk::check_report("x.dat", read_bytes(f));
    EXPECT_EQ(r.status, 0) << r.text;
    // The leading newline makes the match cover the whole last line, not just the tail of a longer
    // one.
    EXPECT_TRUE(r.text.ends_with("\nx.dat: no warnings\n")) << r.text;
  }
}

// ---------------------------------------------------------------------------------------
// The report of --check

TEST(CheckReport, ShowsTheFieldsThenTheWarningsWithTheirLines) {
  // One bad field gives two warnings: the comma cuts 0,25 to 0, and a radius of 0 then fails the
  // check that it is positive.
  const dk::CheckReport r = dk::check_report("in.dat", with_line(1, "0,25"));
  EXPECT_EQ(r.status, 1);
  const std::vector<std::string> lines = split_lines(r.text);
  ASSERT_EQ(lines.size(), 1u + 37 + 4 + 1);
  EXPECT_EQ(lines[0], "line  field        unit   value                   text");
  EXPECT_EQ(lines[1], "   1  RADIUS       cm     0                       0,25");
  EXPECT_EQ(lines[8],
            "   8  TEMP         K      2000                    2000.0      TEMP: temperature of "
            "melt and gas, K");
  // Unused lines keep their row, which is what keeps index and input line number equal.
  EXPECT_EQ(lines[26],
            "  26  (unused)     -      0                       0.0         (unused line, read and "
            "ignored)");
  EXPECT_EQ(lines[38], "warning: line 1, RADIUS: " + kLostComma);
  EXPECT_EQ(lines[39], "    0,25");
  EXPECT_EQ(lines[40], "warning: line 1, RADIUS: " + kRadiusZero);
  EXPECT_EQ(lines[42], "in.dat: 2 warnings");
  // A lone comma is still a readable line: its row shows (null) in place of a number.
  const dk::CheckReport null = dk::check_report("in.dat", with_line(8, ","));
  EXPECT_NE(null.text.find("\n   8  TEMP         K      (null)                  ,\n"),
            std::string::npos);
}

TEST(CheckReport, AMalformedLineGivesLineFieldTextAndTheReadersMessage) {
  // The K is the fifth character of 2000K, counted from 1. Status 2 comes with the error alone,
  // without the table of fields.
  const dk::CheckReport r = dk::check_report("in.dat", with_line(8, "2000K"));
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.text,
            "in.dat: not an input file\n"
            "error: line 8, field TEMP: 2000K\n"
            "  the value '2000K' is not a number: 'K' at its character 5 (a unit or a word must "
            "be separated from the number by a blank)\n"
            "  the run stops with: Illegal character in numeric input\n");
}

}  // namespace
