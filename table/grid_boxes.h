// A run of consecutive cells of a grid in C order (the last dimension varying fastest) as
// the few boxes that NetCDF writes it in: at most two partial boxes per dimension and one
// of whole slabs between them, each box itself consecutive in that order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dk::table {

struct GridBox {
  std::uint64_t offset;  // the linear index of its first cell, from the run's first
  std::vector<std::size_t> start, count;
};

// The boxes of cells [first, first + count) of a grid of `shape`, in linear order; none
// for count 0. The cells must lie inside the grid.
std::vector<GridBox> grid_boxes(const std::vector<std::size_t>& shape, std::uint64_t first,
                                std::uint64_t count);

}  // namespace dk::table
