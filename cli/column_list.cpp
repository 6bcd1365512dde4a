#include "cli/column_list.h"

#include <algorithm>

namespace dk::cli {
namespace {

void pad(std::string& line, std::size_t at, std::size_t gap) {
  line.resize(std::max(line.size() + gap, at), ' ');
}

}  // namespace

void append_column_line(std::string& out, const ColumnLine& column, const ColumnLayout& layout) {
  std::string line(column.name);
  pad(line, layout.unit_at, layout.unit_gap);
  line += column.unit;
  pad(line, layout.meaning_at, layout.meaning_gap);
  line += column.meaning;
  line += '\n';
  out += line;
}

std::string column_list(std::span<const ColumnLine> columns, const ColumnLayout& layout) {
  std::string out;
  for (const ColumnLine& c : columns) append_column_line(out, c, layout);
  return out;
}

}  // namespace dk::cli
