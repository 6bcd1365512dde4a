// The diffusion-ablation table's columns: names, units and meanings (--columns prints
// them) and the order of a row's values. A run of one tracer writes the first
// kLightColumns; a pair all of them.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace dk::ablate {

struct ColumnInfo {
  std::string_view name, unit, meaning;
};
inline constexpr int kColumnCount = 10;
inline constexpr int kLightColumns = 7;
inline constexpr std::array<ColumnInfo, kColumnCount> kColumns = {{
    {"TIME", "s", "time since the start"},
    {"TAU", "1", "D t / R0^2 of the (light) tracer: the files' dimensionless time"},
    {"RADIUS", "cm", "radius of the sphere, R0 - v t"},
    {"PECLET", "1", "R v / D of the (light) tracer"},
    {"F", "1", "fraction of the (light) tracer remaining in the sphere"},
    {"C_SURFACE", "1", "the (light) tracer's surface concentration relative to the start"},
    {"C_MEAN", "1", "the (light) tracer's mean concentration relative to the start"},
    {"F_HEAVY", "1", "fraction of the heavy tracer remaining"},
    {"DELTA_BULK", "permil", "1000 (F_HEAVY/F - 1): the sphere's heavy/light ratio"},
    {"DELTA_SURFACE", "permil", "1000 (heavy/light surface ratio - 1)"},
}};
using Row = std::array<double, kColumnCount>;

consteval int column_index(std::string_view name) {
  for (int i = 0; i < kColumnCount; ++i)
    if (kColumns[i].name == name) return i;
  throw "no column of that name";
}

// The header line and a row of `columns` values, comma separated, each value the shortest
// text that reads back to the same double, a line feed at the end.
std::string header_line(int columns);
void append_row(std::string& out, const Row& row, int columns);

}  // namespace dk::ablate
