// Reading the texts of options and path tables.
#include "evolve/option_text.h"

namespace dk::evolve {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// Built a piece at a time: GCC 12 warns, wrongly, of overlapping copies in
// "'" + std::string(s) + "'" once this is not inlined (-Wrestrict).
std::string quoted(std::string_view s) {
  std::string q;
  q.reserve(s.size() + 2);
  q += '\'';
  q += s;
  q += '\'';
  return q;
}

}  // namespace dk::evolve
