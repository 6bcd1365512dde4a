// The rows of the programs' own CSV tables read back as numbers, for a sink that stores
// numbers rather than text. The tables write each value as the shortest text that reads
// back to the same double (std::to_chars), so std::from_chars gives every value bit for
// bit, the sign of a NaN ("-nan") included.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace dk::table {

class CsvRows {
 public:
  // `names`: the table's columns; each row must have as many cells. `row` receives the
  // values of each complete line, in order.
  CsvRows(std::vector<std::string> names, std::function<void(const double*)> row);

  // Text as the table writes it, in pieces of any length; a header line (the first line,
  // when it starts with a letter) must name the columns. Throws WriteFailure
  // (core/program_exit.h) for a line that is not a row of the table.
  void write(std::string_view text);
  // Whether every line has ended (no piece of a line is waiting).
  bool at_line_end() const { return pending_.empty(); }

 private:
  void line(std::string_view text);

  std::vector<std::string> names_;
  std::function<void(const double*)> row_;
  std::vector<double> values_;
  std::string pending_;  // the start of a line whose end has not come yet
  bool first_line_ = true;
};

}  // namespace dk::table
