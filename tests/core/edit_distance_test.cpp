// The edit distance behind every "did you mean" (core/command_line.h): a swap of two
// neighbouring letters is one edit, as a change of one letter is.
#include <gtest/gtest.h>

#include <string_view>

#include "core/command_line.h"

namespace {

TEST(EditDistance, CountsInsertionsDeletionsChangesAndSwaps) {
  const struct {
    std::string_view a, b;
    std::size_t distance;
  } cases[] = {
      {"jobs", "jobs", 0},   {"JOBS", "jobs", 0},  // letters compared in upper case
      {"jbos", "jobs", 1},   {"chek", "check", 1},     {"cehck", "check", 1},
      {"jobz", "jobs", 1},   {"job", "jobs", 1},       {"", "abc", 3},
      {"ab", "ba", 1},       {"abcd", "badc", 2},  // two separate swaps
      {"ca", "abc", 3},                            // once swapped, a letter is not edited again
      {"untli", "until", 1}, {"kitten", "sitting", 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dk::edit_distance(c.a, c.b), c.distance) << c.a << " / " << c.b;
    EXPECT_EQ(dk::edit_distance(c.b, c.a), c.distance) << c.b << " / " << c.a;
  }
}

TEST(EditDistance, ASwapIsSuggestedAsATypoIs) {
  const std::string_view names[] = {"base", "set", "cases", "output", "format", "jobs", "shard"};
  EXPECT_EQ(dk::did_you_mean("jbos", names), "; did you mean jobs?");
  EXPECT_EQ(dk::did_you_mean("jobz", names), "; did you mean jobs?");
  EXPECT_EQ(dk::did_you_mean("otuput", names), "; did you mean output?");
  EXPECT_EQ(dk::did_you_mean("xyz", names), "");
}

}  // namespace
