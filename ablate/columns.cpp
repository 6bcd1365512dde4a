#include "ablate/columns.h"

#include <charconv>

namespace dk::ablate {

std::string header_line(int columns) {
  std::string s;
  for (int i = 0; i < columns; ++i) {
    if (i != 0) s += ',';
    s += kColumns[i].name;
  }
  s += '\n';
  return s;
}

void append_row(std::string& out, const Row& row, int columns) {
  // The longest shortest-round-trip double is 24 characters; each value takes at most
  // that and a separator.
  const std::size_t start = out.size();
  out.resize(start + static_cast<std::size_t>(columns) * 25);
  char* p = out.data() + start;
  char* const end = out.data() + out.size();
  for (int i = 0; i < columns; ++i) {
    if (i != 0) *p++ = ',';
    p = std::to_chars(p, end, row[i]).ptr;
  }
  *p++ = '\n';
  out.resize(static_cast<std::size_t>(p - out.data()));
}

}  // namespace dk::ablate
