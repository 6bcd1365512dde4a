// The input check: each field with its line and text, a warning for each kind of likely
// mistake (with its line, field and exact message), and failures that name their line,
// field and text. (The report of --check is tested with the program's options,
// tests/app/check_report_test.cpp.)
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/quantity_info.h"
#include "input/input_check.h"
#include "run/value_check.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

using dk::test::read_bytes;
using dk::test::split_lines;

// DK_SOURCE_DIR is a macro that has to be defined when this is compiled; it makes the example's
// path independent of the directory the tests run in.
const fs::path kSource = DK_SOURCE_DIR;

// Reads the file anew at each call, so a case that edits its lines cannot affect another.
std::string example() { return read_bytes(kSource / "examples/evap_input.dat"); }

// Each line gets a newline, the last one included, and an empty vector gives an empty string.
std::string join(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

// The example with line `line` (from 1) replaced.
std::string with_line(int line, const std::string& text) {
  // The whole line is replaced, its comment included, so a bare value such as "0,25" leaves no
  // field name for the check to compare. A line number outside the example makes at() throw
  // instead of writing elsewhere; 0 does so too, as -1 converts to a huge index.
  std::vector<std::string> lines = split_lines(example());
  lines.at(static_cast<std::size_t>(line - 1)) = text;
  return join(lines);
}

struct Expected {
  int line;
  std::string field;
  std::string message;
};

// Keeps the order in which check_input gives its warnings. An InputError is not caught here, so an
// input that cannot be read at all fails the calling test.
std::vector<Expected> warnings_of(const std::string& bytes) {
  std::vector<Expected> got;
  for (const dk::InputWarning& w : dk::check_input(bytes).warnings)
    got.push_back({w.line, w.field, w.message});
  return got;
}

// Order matters, since entry i is compared with entry i.
void expect_warnings(const std::string& bytes, const std::vector<Expected>& expected) {
  const std::vector<Expected> got = warnings_of(bytes);
  // Guards the indexing of expected below. It returns from this helper only, so the calling test
  // goes on to its next case.
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].line, expected[i].line) << i;
    EXPECT_EQ(got[i].field, expected[i].field) << i;
    EXPECT_EQ(got[i].message, expected[i].message) << i;
  }
}

// The quoted '0' ties this text to values with a zero before the comma, such as 0,25.
const std::string kLostComma =
    "the comma after '0' ends the value, which reads as 0; the digits after it are not read "
    "(a decimal comma? write a point)";
// The second warning of the decimal comma case: what is left of 0,25 is 0, which the value check
// then refuses as a radius.
const std::string kRadiusZero = "RADIUS = 0 cm: must be positive (the sphere's radius)";
const std::string kTempZero = "TEMP = 0 K: must be positive (an absolute temperature)";
const std::string kNull =
    "a null value (the line starts with a comma or a slash): the field keeps its earlier "
    "value, 0 at the first reading";
// Begins with a blank because it is appended to the quoted word of a "holds no number" message.
const std::string kNoNumberNaN =
    " reads as nan (the reader takes a value that starts with I or N as infinity or NaN)";
const std::string kMassMgZero = "MASSMG = 0 g/mol: must be positive (a molar mass)";

// An empty list of warnings is a case of its own: the input has to pass without a warning.
struct WarningCase {
  const char* what;
  std::string bytes;
  std::vector<Expected> warnings;
};

TEST(InputCheck, EachKindOfMistakeGivesItsWarnings) {
  // Where the text and the resulting value are both at fault, the warning about the text comes
  // first. For example 2000-2100 is read as 2000E-2100, which underflows to 0, and the temperature
  // of 0 K gives the second warning. "1.5 2.5" gives one warning only, since 1.5 is a valid
  // radius.
  const WarningCase cases[] = {
      {"decimal comma",
       with_line(1, "0,25"),
       {{1, "RADIUS", kLostComma}, {1, "RADIUS", kRadiusZero}}},
      {"a range with a bare sign",
       with_line(8, "2000-2100"),
       {{8, "TEMP",
         "'2000-2100' reads as 2000E-2100 = 0: a sign after the digits starts an exponent (a "
         "range? give one value; an exponent? write it with E)"},
        {8, "TEMP", kTempZero}}},
      {"two numbers",
       with_line(1, "1.5 2.5"),
       {{1, "RADIUS",
         "a second number '2.5' follows the value '1.5' on this line; only the first is read"}}},
      {"two numbers and a comma",
       with_line(9, "1.0, 2.0 bar"),
       {{9, "PTOTAL",
         "a second number '2.0' follows the value '1.0' on this line; only the first is read"}}},
      {"null value", with_line(8, ", temperature"), {{8, "TEMP", kNull}, {8, "TEMP", kTempZero}}},
      {"a word for a number",
       with_line(19, "none"),
       {{19, "MULTCA", "the line holds no number: 'none'" + kNoNumberNaN},
        {19, "MULTCA", "MULTCA = nan: not a finite number"}}},
      {"a lone sign",
       with_line(23, "-  BETAMG"),
       {{23, "BETAMG",
         "the line holds no number: '-' reads as -0 (a value with no digit reads as zero)"}}},
      {"negative radius",
       with_line(1, "-0.25"),
       {{1, "RADIUS", "RADIUS = -0.25 cm: must be positive (the sphere's radius)"}}},
      {"negative temperature",
       with_line(8, "-2000"),
       {{8, "TEMP", "TEMP = -2000 K: must be positive (an absolute temperature)"}}},
      {"negative total pressure",
       with_line(9, "-1"),
       {{9, "PTOTAL",
         "PTOTAL = -1 bar: must be positive (the gas diffusivities are divided by it)"}}},
      {"zero total pressure",
       with_line(9, "0"),
       {{9, "PTOTAL",
         "PTOTAL = 0 bar: must be positive (the gas diffusivities are divided by it)"}}},
      {"negative hydrogen pressure",
       with_line(10, "-1e-4"),
       {{10, "PH2", "PH2 = -1e-04 bar: must not be negative (a partial pressure)"}}},
      {"hydrogen above the total",
       with_line(10, "2"),
       {{10, "PH2",
         "PH2 = 2 bar: the hydrogen pressure exceeds the total pressure PTOTAL = 1 bar"}}},
      {"no MgO",
       with_line(2, "0"),
       {{2, "WTMGO",
         "WTMGO = 0 wt%: must be positive (the Fe and Na fluxes are divided by the MgO "
         "activity)"}}},
      {"negative weight percentage",
       with_line(4, "-1"),
       {{4, "WTFEO", "WTFEO = -1 wt%: must not be negative (a weight percentage)"}}},
      {"no MgO activity",
       with_line(15, "0.0"),
       {{15, "ACTMGO",
         "ACTMGO = 0: must be positive (the Fe and Na fluxes are divided by the MgO activity)"}}},
      {"a molar mass of zero",
       with_line(35, "0"),
       {{35, "MASSGAS", "MASSGAS = 0 g/mol: must be positive (a molar mass)"}}},
      {"an infinite multiplier",
       with_line(37, "inf"),
       {{37, "NUSSELTMULT", "NUSSELTMULT = inf: not a finite number"}}},
      // A comment line inserted above line 3: it reads as NaN, every later field is one
      // line off, and the last line is left over.
      {"inserted comment line",
       [] {
         std::vector<std::string> l = split_lines(example());
         l.insert(l.begin() + 2, "Note: SiO2 from the new analysis");
         return join(l);
       }(),
       {{3, "WTSIO2", "the line holds no number: 'Note:'" + kNoNumberNaN},
        {3, "WTSIO2", "WTSIO2 = nan wt%: not a number"},
        {4, "WTFEO",
         "the comment names WTSIO2 (field 3), but this line is read as field 4 (WTFEO): is a "
         "line missing or inserted above?"},
        {27, "MASSMG", kMassMgZero},
        {38, "",
         "a number after the last field (NUSSELTMULT, line 37): is a line missing or doubled "
         "above?"}}},
      // Numbers inside a comment that starts with a word are not a second value.
      {"numbers in a comment", with_line(10, "1.0e-4   below 1e-8 means no hydrogen"), {}},
  };
  for (const WarningCase& c : cases) {
    SCOPED_TRACE(c.what);
    expect_warnings(c.bytes, c.warnings);
  }
}

TEST(InputCheck, WeightPercentagesThatSumToZero) {
  std::vector<std::string> l = split_lines(example());
  for (std::size_t i = 1; i < 7; ++i) l[i].assign(1, '0');
  expect_warnings(
      join(l),
      {{2, "WTMGO",
        "WTMGO = 0 wt%: must be positive (the Fe and Na fluxes are divided by the MgO activity)"},
       {2, "WTMGO",
        "WTMGO = 0 wt%: the six weight percentages (lines 2 to 7) sum to zero: there is no melt"}});
}

// tau = D 1e5 / r^2 (r in m). By hand for SiO at 2000 K and 1 bar in H2 (2.016 g/mol):
// mu = 2.016 * 43.97593 / 45.99193 = 1.9276 g/mol, D = sqrt((k T)^3 / (mu m_u pi)) (2/3)
// / (P sigma) with sigma = 5e-19 m^2 gives 6.10e-4 m^2/s, so tau = 61.0 at r = 1 m, and
// 6.8 at 3 m, below the range. Mg (3e-19 m^2, lighter) has tau above 100 at 1 m.
TEST(InputCheck, ANegativeApproachTermIsNamedWithItsTau) {
  const std::vector<Expected> got = warnings_of(with_line(1, "100"));
  // Ends the test if there is no warning, as got[0] is read from here on.
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].line, 1);
  EXPECT_EQ(got[0].field, "RADIUS");
  const std::string start =
      "RADIUS = 100 cm: the gas-diffusion approach term is negative for SiO (tau = ";
  // Has to hold before the next step, which starts reading the number right after this prefix.
  ASSERT_TRUE(got[0].message.starts_with(start)) << got[0].message;
  // strtod stops by itself at the comma after the number. The tolerance of 0.6 is about one
  // percent, in keeping with a hand calculation carried to three digits.
  EXPECT_NEAR(std::strtod(got[0].message.c_str() + start.size(), nullptr), 61.0, 0.6);
  // Mg has a tau above 100 at this radius, outside the range, so the message must not name it
  // beside SiO.
  EXPECT_EQ(got[0].message.find("Mg"), std::string::npos);
  EXPECT_TRUE(got[0].message.ends_with(
      ", where 20.2245 < tau <= 100: the diffusion-limitation factor is meaningless for this "
      "radius, temperature and pressure"));
  // Three times the radius divides each tau by nine, as temperature and pressure are unchanged:
  // 61.0 becomes 6.8, under the lower bound of 20.2245.
  EXPECT_TRUE(warnings_of(with_line(1, "300")).empty());
}

// The text is the whole offending line, not just its value, and is empty when the file ends too
// early. The reader_message is the reader's general complaint, while detail says what is wrong in
// this file.
struct ErrorCase {
  const char* what;
  std::string bytes;
  int line;
  std::string field, text, reader_message, detail;
};

TEST(InputCheck, AFileThatIsNoInputFileNamesLineFieldAndText) {
  const std::string illegal = "Illegal character in numeric input";
  const std::string past_end = "Attempt to read past end of file";
  // Character positions in the details count from 1: in 1.0e-4x the x is the seventh. The expected
  // text with the byte-order mark is split into two literals because a hex escape takes in all hex
  // digits that follow, and \xBF would swallow the 0 of 0.25.
  const ErrorCase cases[] = {
      {"a letter after the exponent", with_line(10, "1.0e-4x"), 10, "PH2", "1.0e-4x", illegal,
       "the value '1.0e-4x' is not a number: 'x' at its character 7 (a unit or a word must be "
       "separated from the number by a blank)"},
      {"a unit on the number", with_line(8, "2000K  TEMP"), 8, "TEMP", "2000K  TEMP", illegal,
       "the value '2000K' is not a number: 'K' at its character 5 (a unit or a word must be "
       "separated from the number by a blank)"},
      {"a word", with_line(8, "hot"), 8, "TEMP", "hot", illegal,
       "the value 'hot' is not a number: 'h' at its character 1"},
      {"a comment line", "# my droplet\n" + example(), 1, "RADIUS", "# my droplet", illegal,
       "a comment line: every line must start with its field's value"},
      {"a byte-order mark", "\xEF\xBB\xBF" + example(), 1, "RADIUS",
       "\xEF\xBB\xBF"
       "0.25        RADIUS: radius of the melt sphere, cm",
       illegal, "the line starts with a UTF-8 byte-order mark (save the file without it)"},
      {"an exponent without digits", with_line(9, "1.0e"), 9, "PTOTAL", "1.0e", illegal,
       "the exponent of '1.0e' has no digits"},
      {"empty", "", 1, "RADIUS", "", past_end,
       "the file ends after 0 lines, before field 1 (RADIUS)"},
      {"a line short",
       [] {
         std::vector<std::string> l = split_lines(example());
         l.erase(l.begin() + 3);  // WTFEO
         return join(l);
       }(),
       37, "NUSSELTMULT", "", past_end,
       "the file ends after 36 lines, before field 37 (NUSSELTMULT); line 4 is read as field 4 "
       "(WTFEO) but its comment names WTNA2O: is a line missing above it?"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      (void)dk::check_input(c.bytes);
      // Reached only if check_input returns normally; the loop still goes on to the remaining
      // cases.
      ADD_FAILURE() << "no error";
    } catch (const dk::InputError& e) {
      EXPECT_EQ(e.line, c.line);
      EXPECT_EQ(e.field, c.field);
      EXPECT_EQ(e.text, c.text);
      EXPECT_EQ(e.reader_message, c.reader_message);
      EXPECT_EQ(e.detail, c.detail);
    }
  }
}

TEST(InputCheck, ListsEachFieldWithItsLineTextAndValue) {
  // A blank line and a repeat prefix: the value of field 2 is on line 3.
  std::vector<std::string> l = split_lines(example());
  l.insert(l.begin() + 1, "");
  l[2] = "2*10.0      WTMGO";
  // The extra "\r\n" adds a blank line at the end with a different line ending, which must not
  // give a warning either.
  const dk::InputListing listing = dk::check_input(join(l) + "\r\n");
  ASSERT_EQ(listing.fields.size(), 37u);
  EXPECT_EQ(listing.fields[0].line, 1);
  EXPECT_EQ(listing.fields[0].value_text, "0.25");
  EXPECT_EQ(*listing.fields[0].value, 0.25);
  EXPECT_EQ(listing.fields[1].line, 3);
  // The text keeps the line as written, repeat prefix and comment included, while value_text holds
  // just the number.
  EXPECT_EQ(listing.fields[1].text, "2*10.0      WTMGO");
  EXPECT_EQ(listing.fields[1].value_text, "10.0");
  // Field 37 plus the one blank line above it gives 38. The second copy from 2*10.0 is thus not
  // used for the next field, which would have moved the later ones up.
  EXPECT_EQ(listing.fields[36].line, 38);
  EXPECT_EQ(listing.fields[36].field->name, "NUSSELTMULT");
  EXPECT_EQ(listing.record.WTMGO, 10.0);
  EXPECT_TRUE(listing.warnings.empty());
  EXPECT_EQ(dk::field_display_name(*listing.fields[25].field), "(unused)");
}

TEST(InputCheck, EveryInputFieldHasAUnitAndAMeaning) {
  for (const dk::InputField& f : dk::kInputFields) {
    // Lines without a record member are the unused ones; they have no name to look up.
    if (f.member == nullptr) continue;
    const dk::QuantityInfo* q = dk::find_quantity_info(f.name);
    // Ends the test at the first field without an entry, because q is dereferenced next.
    ASSERT_NE(q, nullptr) << f.name;
    EXPECT_FALSE(q->unit.empty()) << f.name;
    EXPECT_FALSE(q->meaning.empty()) << f.name;
  }
  // These lookups are dereferenced unchecked, relying on the loop having found an entry for each
  // named input field.
  EXPECT_EQ(dk::find_quantity_info("TEMP")->unit, "K");
  EXPECT_EQ(dk::find_quantity_info("PH2")->unit, "bar");
  EXPECT_EQ(dk::find_quantity_info("MASSGAS")->unit, "g/mol");
}

}  // namespace
