// The work loop of every parallel run (the sweep's table, the Python module's arrays):
// the items [0, total) in blocks of consecutive items, claimed in increasing order by
// worker threads.
//
// The calling thread only waits. Every `interval` it asks `keep_going` (when given)
// whether to go on: once that says no, no further block is claimed, the blocks in work
// are finished and run_blocks returns false. The first exception of a worker is taken
// the same way: the others finish their blocks and it is rethrown in the calling thread.
// Each worker sets its double precision before its first block.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace dk {

// The most worker threads a run takes (dravenkoltar-sweep --jobs, the module's jobs=).
inline constexpr unsigned kMaxJobs = 4096;

struct BlockPlan {
  std::uint64_t total;  // items
  std::uint64_t block;  // items a block (the last one may hold fewer); at least 1
  unsigned jobs;        // threads, at most one a block; 0 counts as 1
};

// work(index, first, count): block `index` (from 0) holds the items [first, first + count).
using BlockWork =
    std::function<void(std::uint64_t index, std::uint64_t first, std::uint64_t count)>;

// True when every block was done, false when keep_going stopped the run.
bool run_blocks(const BlockPlan& plan, const BlockWork& work,
                const std::function<bool()>& keep_going = {},
                std::chrono::milliseconds interval = std::chrono::milliseconds(100));

}  // namespace dk
