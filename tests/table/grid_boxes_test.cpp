// The boxes of a run of grid cells (table/grid_boxes.h): for every run of every grid of a
// few shapes, the boxes' cells, enumerated in C order, are the run's cells in order, each
// box's offset is where its first cell is in the run, and there are at most 2 d - 1 of
// them for d dimensions.
#include "table/grid_boxes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using dk::table::grid_boxes;
using dk::table::GridBox;

// The linear index of a cell, the last dimension varying fastest.
std::uint64_t linear(const std::vector<std::size_t>& shape, const std::vector<std::size_t>& at) {
  std::uint64_t i = 0;
  for (std::size_t d = 0; d < shape.size(); ++d) i = i * shape[d] + at[d];
  return i;
}

// Every cell of the box, in C order.
std::vector<std::uint64_t> cells(const std::vector<std::size_t>& shape, const GridBox& b) {
  std::vector<std::uint64_t> out;
  std::vector<std::size_t> k(shape.size(), 0);
  while (true) {
    std::vector<std::size_t> at(shape.size());
    for (std::size_t d = 0; d < shape.size(); ++d) at[d] = b.start[d] + k[d];
    out.push_back(linear(shape, at));
    std::size_t d = shape.size();
    while (d-- > 0) {
      if (++k[d] < b.count[d]) break;
      k[d] = 0;
    }
    if (d == static_cast<std::size_t>(-1)) return out;
  }
}

TEST(GridBoxes, EveryRunOfEveryGridIsItsCellsInOrder) {
  const std::vector<std::vector<std::size_t>> shapes = {
      {7}, {3, 5}, {2, 3, 4}, {4, 1, 3}, {2, 2, 2, 3}};
  for (const auto& shape : shapes) {
    std::uint64_t total = 1;
    for (std::size_t n : shape) total *= n;
    for (std::uint64_t first = 0; first <= total; ++first) {
      for (std::uint64_t count = 0; first + count <= total; ++count) {
        SCOPED_TRACE(::testing::Message()
                     << "dims " << shape.size() << " first " << first << " count " << count);
        const std::vector<GridBox> boxes = grid_boxes(shape, first, count);
        EXPECT_LE(boxes.size(), count == 0 ? 0 : 2 * shape.size() - 1);
        std::vector<std::uint64_t> seen;
        for (const GridBox& b : boxes) {
          ASSERT_EQ(b.start.size(), shape.size());
          const std::vector<std::uint64_t> c = cells(shape, b);
          EXPECT_EQ(b.offset, c.front() - first);
          seen.insert(seen.end(), c.begin(), c.end());
        }
        std::vector<std::uint64_t> expected;
        for (std::uint64_t i = first; i < first + count; ++i) expected.push_back(i);
        EXPECT_EQ(seen, expected);
      }
    }
  }
}

}  // namespace
