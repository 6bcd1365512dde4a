// What the tools' mains share (cli/): the lines of --columns and the input file read once.
#include <gtest/gtest.h>

#include <string>

#include "cli/column_list.h"
#include "cli/input_file.h"
#include "core/error.h"
#include "input/input_check.h"
#include "tests/support/test_support.h"

namespace {

TEST(CliColumnList, UnitAndMeaningAtTheirColumnsOrAfterTheirGap) {
  const dk::cli::ColumnLine lines[] = {{"TIME", "s", "the time"},
                                       {"A_LONG_NAME", "mol/(cm^2 s)", "a flux"}};
  // Columns 6 and 12, gaps 2 and 1: the short line pads to them, the long one keeps its gaps.
  EXPECT_EQ(dk::cli::column_list(lines, {6, 2, 12, 1}),
            "TIME  s     the time\n"
            "A_LONG_NAME  mol/(cm^2 s) a flux\n");
  // Gap 0: the text may run on into the next column's place without a blank.
  std::string out;
  dk::cli::append_column_line(out, {"NAMEISLONG", "UNIT", "M"}, {4, 0, 8, 0});
  EXPECT_EQ(out, "NAMEISLONGUNITM\n");
}

TEST(CliInputFile, OneReadingGivesTheInputsOrTheNamedFailure) {
  dk::test::TempDir dir;
  const std::string good = dk::test::example_input();
  dk::test::write_bytes(dir / "good.dat", good);
  const dk::cli::InputFile file =
      dk::cli::load_input_file((dir / "good.dat").string(), "input file");
  EXPECT_EQ(file.bytes, good);
  EXPECT_TRUE(dk::test::same_bits(file.inputs.first_reading(),
                                  dk::Inputs::from_bytes(good).first_reading()));

  // A unit glued to line 8's number: named as the input check names it.
  const std::string bad = dk::test::with_fields(good, {{8, "2000K"}});
  dk::test::write_bytes(dir / "bad.dat", bad);
  std::string check;
  try {
    (void)dk::list_input(bad);
  } catch (const dk::InputError& e) {
    check = e.what();
  }
  ASSERT_FALSE(check.empty());
  const std::string path = (dir / "bad.dat").string();
  try {
    (void)dk::cli::load_input_file(path, "base file");
    ADD_FAILURE() << "a bad file was accepted";
  } catch (const dk::BadInput& e) {
    EXPECT_EQ(std::string(e.what()),
              "base file '" + path + "' is not a valid input file: " + check);
  }
  EXPECT_THROW(dk::cli::load_input_file((dir / "none.dat").string(), "input file"), dk::BadInput);
}

}  // namespace
