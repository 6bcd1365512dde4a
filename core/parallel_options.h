// The options of a program that runs many cases or runs, as dravenkoltar-sweep and
// dravenkoltar-evolve read them: --jobs N, the worker threads, and --shard K/N, the K-th
// of N contiguous blocks of the cases.
#pragma once

#include <cstdint>
#include <string_view>

namespace dk {

// --jobs N: a whole number from 1 to kMaxJobs (core/block_scheduler.h). Throws BadInput
// (core/program_exit.h): "--jobs needs a whole number from 1 to 4096, not 'x'".
unsigned parse_jobs(std::string_view text);

// --shard K/N with 1 <= K <= N. Throws BadInput: "--shard needs K/N with 1 <= K <= N, such
// as 3/16, not 'x'".
struct Shard {
  std::uint64_t k = 1, n = 1;
};
Shard parse_shard(std::string_view text);

// The cases [first, first + count) of the K-th of N contiguous blocks of `total` cases
// (K from 1); the blocks differ in size by at most one case, the larger ones first.
struct Block {
  std::uint64_t first;
  std::uint64_t count;
};
Block shard_block(std::uint64_t total, std::uint64_t k, std::uint64_t n);

}  // namespace dk
