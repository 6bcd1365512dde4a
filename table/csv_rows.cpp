#include "table/csv_rows.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "core/command_line.h"
#include "core/program_exit.h"

namespace dk::table {
namespace {

// A subnormal value (5e-324): from_chars may call it out of range, though the text is the
// shortest of that double; strtod reads it all the same (and says ERANGE).
const char* read_tiny(const char* p, const char* end, double& value, std::errc& ec) {
  const std::string cell(p, end);
  char* stop = nullptr;
  const double v = std::strtod(cell.c_str(), &stop);
  if (stop != cell.c_str() + cell.size() || std::isinf(v)) return p;
  value = v;
  ec = std::errc();
  return p + cell.size();
}

}  // namespace

CsvRows::CsvRows(std::vector<std::string> names, std::function<void(const double*)> row)
    : names_(std::move(names)), row_(std::move(row)), values_(names_.size()) {}

void CsvRows::write(std::string_view text) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) {
      pending_.append(text);
      return;
    }
    if (pending_.empty()) {
      line(text.substr(0, end));
    } else {
      pending_.append(text.substr(0, end));
      line(pending_);
      pending_.clear();
    }
    text.remove_prefix(end + 1);
  }
}

void CsvRows::line(std::string_view text) {
  const bool first = first_line_;
  first_line_ = false;
  if (first && !text.empty() && std::isalpha(static_cast<unsigned char>(text[0]))) {
    std::string expected;
    for (const std::string& n : names_) expected += (expected.empty() ? "" : ",") + n;
    if (text != expected)
      throw WriteFailure("the table's header '" + message_text(text) + "' is not '" +
                         message_text(expected) + "'");
    return;
  }
  const std::size_t cells = static_cast<std::size_t>(std::count(text.begin(), text.end(), ',')) + 1;
  if (cells != values_.size())
    throw WriteFailure("a row of the table has " + std::to_string(cells) + " cells, not " +
                       std::to_string(values_.size()) + ": '" + message_text(text) + "'");
  const char* p = text.data();
  const char* const end = text.data() + text.size();
  for (std::size_t i = 0; i < values_.size(); ++i) {
    const char* const cell_end = std::find(p, end, ',');
    auto [next, ec] = std::from_chars(p, cell_end, values_[i]);
    if (ec == std::errc::result_out_of_range) next = read_tiny(p, cell_end, values_[i], ec);
    if (ec != std::errc() || next != cell_end || p == cell_end)
      throw WriteFailure(
          "a row of the table holds '" + message_text(std::string_view(p, cell_end - p)) +
          "', not a number, in column " + names_[i] + ": '" + message_text(text) + "'");
    p = cell_end + (cell_end != end);
  }
  row_(values_.data());
}

}  // namespace dk::table
