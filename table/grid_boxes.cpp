#include "table/grid_boxes.h"

namespace dk::table {
namespace {

struct BoxWalk {
  const std::vector<std::size_t>& shape;
  std::uint64_t first;              // the run's first cell, from which the offsets count
  std::vector<std::size_t> prefix;  // the indices of the dimensions before the current one
  std::vector<GridBox> out;

  // Cells [a, b) of the sub-grid of dimensions d.. whose cell 0 is the grid's cell
  // `origin`.
  void add(std::size_t d, std::uint64_t origin, std::uint64_t a, std::uint64_t b) {
    if (a >= b) return;
    std::uint64_t inner = 1;  // the cells of one index of dimension d
    for (std::size_t j = d + 1; j < shape.size(); ++j) inner *= shape[j];
    std::uint64_t i0 = a / inner;
    const std::uint64_t i1 = b / inner;  // whole slabs are [i0, i1) once the ends are cut
    if (a % inner != 0) {
      // A partial slab at the start, within index i0.
      const std::uint64_t end = i0 == i1 ? b : (i0 + 1) * inner;
      sub(d, i0, origin + i0 * inner, a - i0 * inner, end - i0 * inner);
      if (i0 == i1) return;
      ++i0;
    }
    if (i1 > i0) slabs(d, i0, i1 - i0, origin + i0 * inner);
    if (b % inner != 0) sub(d, i1, origin + i1 * inner, 0, b - i1 * inner);
  }

  void sub(std::size_t d, std::uint64_t i, std::uint64_t origin, std::uint64_t a, std::uint64_t b) {
    prefix.push_back(static_cast<std::size_t>(i));
    add(d + 1, origin, a, b);
    prefix.pop_back();
  }

  // Indices [i, i + n) of dimension d, every index of the dimensions after it.
  void slabs(std::size_t d, std::uint64_t i, std::uint64_t n, std::uint64_t cell) {
    GridBox g{cell - first, prefix, std::vector<std::size_t>(d, 1)};
    g.start.push_back(static_cast<std::size_t>(i));
    g.count.push_back(static_cast<std::size_t>(n));
    for (std::size_t j = d + 1; j < shape.size(); ++j) {
      g.start.push_back(0);
      g.count.push_back(shape[j]);
    }
    out.push_back(std::move(g));
  }
};

}  // namespace

std::vector<GridBox> grid_boxes(const std::vector<std::size_t>& shape, std::uint64_t first,
                                std::uint64_t count) {
  BoxWalk walk{shape, first, {}, {}};
  if (!shape.empty()) walk.add(0, 0, first, first + count);
  return std::move(walk.out);
}

}  // namespace dk::table
