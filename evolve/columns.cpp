// The table's text: its header line and its rows.
#include "evolve/columns.h"

#include <charconv>

namespace dk::evolve {

std::string header_line() {
  std::string s;
  for (const ColumnInfo& c : kColumns) {
    if (!s.empty()) s += ',';
    s += c.name;
  }
  s += '\n';
  return s;
}

void append_row(std::string& out, const Row& row) {
  // The longest shortest-round-trip double is 24 characters (-2.2250738585072014e-308);
  // each value takes at most that and a separator.
  const std::size_t start = out.size();
  out.resize(start + row.size() * 25);
  char* p = out.data() + start;
  char* const end = out.data() + out.size();
  for (std::size_t i = 0; i < row.size(); ++i) {
    if (i != 0) *p++ = ',';
    p = std::to_chars(p, end, row[i]).ptr;
  }
  *p++ = '\n';
  out.resize(static_cast<std::size_t>(p - out.data()));
}

}  // namespace dk::evolve
