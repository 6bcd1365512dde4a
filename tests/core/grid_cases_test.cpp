// The cases of a grid (core/grid_cases.h) and the blocks of a shard
// (core/parallel_options.h), which dravenkoltar-sweep and dravenkoltar-evolve's runs share.
#include "core/grid_cases.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/axis.h"
#include "core/parallel_options.h"
#include "core/program_exit.h"

namespace {

using dk::Axis;
using dk::Block;
using dk::CaseCursor;
using dk::GridCases;
using dk::shard_block;

TEST(GridCases, CartesianProductVariesTheLastFastest) {
  std::vector<Axis> axes;
  axes.push_back(Axis::parse("TEMP=1,2"));
  axes.push_back(Axis::parse("PH2=10,20,30"));
  const GridCases grid(std::move(axes));
  ASSERT_EQ(grid.size(), 6u);
  ASSERT_EQ(grid.fields().size(), 2u);
  EXPECT_EQ(grid.fields()[0]->name, "TEMP");
  const double expected[6][2] = {{1, 10}, {1, 20}, {1, 30}, {2, 10}, {2, 20}, {2, 30}};
  std::unique_ptr<CaseCursor> all = grid.open(0);
  for (const auto& e : expected) {
    double v[2];
    all->next(v);
    EXPECT_EQ(v[0], e[0]);
    EXPECT_EQ(v[1], e[1]);
  }
  // A cursor opened in the middle starts at that case.
  std::unique_ptr<CaseCursor> mid = grid.open(4);
  double v[2];
  mid->next(v);
  EXPECT_EQ(v[0], 2);
  EXPECT_EQ(v[1], 20);
  // No --set: one case varying nothing.
  EXPECT_EQ(GridCases({}).size(), 1u);
}

TEST(GridCases, AFieldTwiceAndMoreThanTwoToTheSixtyFourCasesAreRefused) {
  struct Refused {
    std::vector<std::string> sets;
    std::string message;
  };
  // 2^32 values twice is 2^64 cases, one more than a count of cases can hold.
  const std::string four_billion = "lin:1:2:4294967296";
  const Refused cases[] = {
      {{"TEMP=1", "PH2=1e-4", "TEMP=2"}, "input field 'TEMP' is given by more than one --set"},
      {{"TEMP=" + four_billion, "PH2=" + four_billion},
       "the --set options give more than 2^64 cases"},
  };
  for (const Refused& c : cases) {
    std::vector<Axis> axes;
    for (const std::string& s : c.sets) axes.push_back(Axis::parse(s));
    try {
      const GridCases grid(std::move(axes));
      ADD_FAILURE() << c.message << ": accepted, " << grid.size() << " cases";
    } catch (const dk::BadInput& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  // One fewer value on an axis is 2^64 - 2^32 cases, which fit.
  std::vector<Axis> axes;
  axes.push_back(Axis::parse("TEMP=" + four_billion));
  axes.push_back(Axis::parse("PH2=lin:1:2:4294967295"));
  EXPECT_EQ(GridCases(std::move(axes)).size(),
            std::numeric_limits<std::uint64_t>::max() - 4294967295u);
}

TEST(ShardBlock, BlocksAreContiguousAndCoverEveryCaseOnce) {
  // 10 cases in 3 blocks: 4, 3, 3 (the larger blocks first).
  EXPECT_EQ(shard_block(10, 1, 3).first, 0u);
  EXPECT_EQ(shard_block(10, 1, 3).count, 4u);
  EXPECT_EQ(shard_block(10, 2, 3).first, 4u);
  EXPECT_EQ(shard_block(10, 2, 3).count, 3u);
  EXPECT_EQ(shard_block(10, 3, 3).first, 7u);
  EXPECT_EQ(shard_block(10, 3, 3).count, 3u);
  for (const auto& [total, n] : {std::pair<std::uint64_t, std::uint64_t>{2, 5},
                                 {1000003, 16},
                                 {0, 4},
                                 {7, 1},
                                 {std::numeric_limits<std::uint64_t>::max(), 3}}) {
    std::uint64_t next = 0;
    for (std::uint64_t k = 1; k <= n; ++k) {
      const Block b = shard_block(total, k, n);
      EXPECT_EQ(b.first, next) << total << " in " << n;
      EXPECT_LE(b.count, total / n + 1);
      next = b.first + b.count;
    }
    EXPECT_EQ(next, total) << total << " in " << n;
  }
}

}  // namespace
