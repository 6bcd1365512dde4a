// The CSV rows read back as numbers (table/csv_rows.h): values bit for bit whatever the
// pieces the text comes in, the sign of a NaN and subnormals included, the header checked,
// and a row that is not the table's refused with its column.
#include "table/csv_rows.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/program_exit.h"

namespace {

using dk::table::CsvRows;

std::vector<std::uint64_t> read_all(const std::string& text, std::size_t piece) {
  std::vector<std::uint64_t> bits;
  CsvRows rows({"CASE", "A", "B"}, [&](const double* v) {
    for (int i = 0; i < 3; ++i) bits.push_back(std::bit_cast<std::uint64_t>(v[i]));
  });
  for (std::size_t i = 0; i < text.size(); i += piece) rows.write(text.substr(i, piece));
  EXPECT_TRUE(rows.at_line_end());
  return bits;
}

TEST(CsvRows, ValuesAreTheDoublesWrittenInAnyPieces) {
  const std::string text =
      "CASE,A,B\n1,0.30000000000000004,-0\n2,nan,-nan\n3,inf,-inf\n4,5e-324,1.7976931348623157e+"
      "308\n";
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<double> expected = {
      1,      0.30000000000000004,   -0.0, 2, nan, -nan, 3, INFINITY, -INFINITY, 4,
      5e-324, 1.7976931348623157e308};
  std::vector<std::uint64_t> want;
  for (double v : expected) want.push_back(std::bit_cast<std::uint64_t>(v));
  for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{7}, text.size()})
    EXPECT_EQ(read_all(text, piece), want) << "pieces of " << piece;
}

TEST(CsvRows, ARowWithoutHeaderIsARow) {
  // A later block of a split table has no header line.
  EXPECT_EQ(read_all("5,1,2\n", 100).size(), 3u);
}

TEST(CsvRows, ALineThatIsNotTheTablesIsRefused) {
  struct Case {
    std::string text, message;
  };
  const std::vector<Case> cases = {
      {"CASE,A,C\n", "the table's header 'CASE,A,C' is not 'CASE,A,B'"},
      {"1,2\n", "a row of the table has 2 cells, not 3: '1,2'"},
      {"1,2,3,4\n", "a row of the table has 4 cells, not 3: '1,2,3,4'"},
      {"1,x,3\n", "a row of the table holds 'x', not a number, in column A: '1,x,3'"},
      {"1,,3\n", "a row of the table holds '', not a number, in column A: '1,,3'"},
      {"1,2,3e\n", "a row of the table holds '3e', not a number, in column B: '1,2,3e'"},
  };
  for (const Case& c : cases) {
    CsvRows rows({"CASE", "A", "B"}, [](const double*) {});
    try {
      rows.write(c.text);
      ADD_FAILURE() << c.text << " was read";
    } catch (const dk::WriteFailure& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

}  // namespace
