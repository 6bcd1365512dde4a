#include "core/parallel_options.h"

#include <algorithm>
#include <optional>
#include <string>

#include "core/block_scheduler.h"
#include "core/command_line.h"
#include "core/number_text.h"
#include "core/program_exit.h"

namespace dk {

unsigned parse_jobs(std::string_view text) {
  const std::optional<std::uint64_t> n = whole_number(text);
  if (!n || *n < 1 || *n > kMaxJobs)
    throw BadInput("--jobs needs a whole number from 1 to " + std::to_string(kMaxJobs) + ", not '" +
                   message_text(text) + "'");
  return static_cast<unsigned>(*n);
}

Shard parse_shard(std::string_view text) {
  const std::size_t slash = text.find('/');
  const std::optional<std::uint64_t> k =
      slash == std::string_view::npos ? std::nullopt : whole_number(text.substr(0, slash));
  const std::optional<std::uint64_t> n =
      slash == std::string_view::npos ? std::nullopt : whole_number(text.substr(slash + 1));
  if (!k || !n || *k < 1 || *k > *n)
    throw BadInput("--shard needs K/N with 1 <= K <= N, such as 3/16, not '" + message_text(text) +
                   "'");
  return {*k, *n};
}

Block shard_block(std::uint64_t total, std::uint64_t k, std::uint64_t n) {
  const std::uint64_t size = total / n, extra = total % n;
  const std::uint64_t i = k - 1;
  return {i * size + std::min(i, extra), size + (i < extra ? 1 : 0)};
}

}  // namespace dk
