// The table's text: its header line and its rows.
#include "evolve/table/columns.h"

#include <charconv>

namespace dk::evolve {

std::string header_line(int columns) {
  std::string s;
  for (int c = 0; c < columns; ++c) {
    if (!s.empty()) s += ',';
    s += column_info(c).name;
  }
  s += '\n';
  return s;
}

void append_line(std::string& out, const double* values, std::size_t n) {
  // The longest shortest-round-trip double is 24 characters (-2.2250738585072014e-308);
  // each value takes at most that and a separator.
  const std::size_t start = out.size();
  out.resize(start + n * 25 + 1);
  char* p = out.data() + start;
  char* const end = out.data() + out.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (i != 0) *p++ = ',';
    p = std::to_chars(p, end, values[i]).ptr;
  }
  *p++ = '\n';
  out.resize(static_cast<std::size_t>(p - out.data()));
}

void append_row(std::string& out, const Row& row, int columns) {
  append_line(out, row.data(), static_cast<std::size_t>(columns));
}

}  // namespace dk::evolve
