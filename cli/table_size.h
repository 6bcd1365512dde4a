// The size a tool's table will reach, estimated before it runs, and when to say so: a
// table above kLargeTable bytes is announced on standard error; nothing is refused.
#pragma once

#include <cstddef>

namespace dk::cli {

inline constexpr double kLargeTable = 1e9;

// The estimated bytes of `rows` rows of `columns` values, each value with its comma
// taking `bytes_per_value` bytes on average (measured on each tool's typical tables).
inline double table_bytes(double rows, std::size_t columns, double bytes_per_value) {
  return rows * static_cast<double>(columns) * bytes_per_value;
}

inline bool is_large_table(double bytes) { return bytes > kLargeTable; }

}  // namespace dk::cli
