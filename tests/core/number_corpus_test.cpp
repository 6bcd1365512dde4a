// The public number-parsing corpus: every string must read to the double listed beside it
// (the nearest double), compared bit for bit. Lines are "f16 f32 f64 f128 string" with the
// 64-bit pattern in characters 14 to 29 and the string from character 64 on.
#include "core/input_number.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "core/io_failure.h"
#include "tests/support/test_support.h"

namespace {

TEST(NumberCorpus, EveryStringReadsToItsNearestDouble) {
  const char* files[] = {"exhaustive-float16.txt", "freetype-2-7.txt",    "google-wuffs.txt",
                         "lemire-fast-float.txt",  "more-test-cases.txt", "tencent-rapidjson.txt"};
  long total = 0, mismatches = 0;
  std::ostringstream examples;
  for (const char* name : files) {
    std::istringstream in(
        dk::test::source_file("tests/data/parse-number-fxx/" + std::string(name)));
    long lines = 0;
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty()) continue;
      ASSERT_GT(line.size(), 64u) << name << ": malformed corpus line \"" << line << "\"";
      ++lines;
      const std::uint64_t want = std::stoull(line.substr(14, 16), nullptr, 16);
      const std::string text = line.substr(64);
      std::string got;
      try {
        const std::uint64_t bits = std::bit_cast<std::uint64_t>(dk::parse_input_number(text));
        if (bits == want) continue;
        std::ostringstream hex;
        hex << std::hex << std::uppercase << bits;
        got = hex.str();
      } catch (const dk::IoFailure& f) {
        got = std::string("failure \"") + f.what() + "\"";
      }
      if (++mismatches <= 5)
        examples << "\n  " << name << ": \"" << text.substr(0, 80)
                 << (text.size() > 80 ? "..." : "") << "\" want " << line.substr(14, 16) << " got "
                 << got;
    }
    EXPECT_GT(lines, 0) << name << " is empty";
    total += lines;
  }
  EXPECT_EQ(mismatches, 0) << mismatches << " of " << total
                           << " strings misread:" << examples.str();
  // The six files of the corpus hold 52,977 strings.
  EXPECT_EQ(total, 52977);
}

}  // namespace
