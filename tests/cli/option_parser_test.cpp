// The tools' command-line reader (cli/option_parser.h): where an answering option ends the
// reading, and which words are an option's name rather than a value.
#include "cli/option_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error.h"

namespace {

using dk::cli::Option;

// A table of a flag, an option with a value and an option with several values; every
// value taken is recorded with its option's name.
struct Recorder {
  std::vector<std::string> seen;
  std::vector<Option> options() {
    auto record = [this](std::string name) {
      return [this, name](const std::string& v) { seen.push_back(name + "=" + v); };
    };
    return {{.name = "--backward", .takes_value = false, .apply = record("--backward")},
            {.name = "--input", .takes_value = true, .apply = record("--input"), .once = true},
            {.name = "--until", .takes_value = true, .apply = record("--until"), .several = true},
            {.name = "--stop-here",
             .takes_value = false,
             .apply = record("--stop-here"),
             .answers = true}};
  }
};

bool parse(const std::vector<std::string>& words, const std::vector<Option>& options) {
  std::vector<const char*> argv = {"tool"};
  for (const std::string& w : words) argv.push_back(w.c_str());
  return dk::cli::parse_command_line(static_cast<int>(argv.size()), argv.data(), options);
}

bool given(const std::vector<std::string>& words, const std::vector<Option>& options) {
  std::vector<const char*> argv = {"tool"};
  for (const std::string& w : words) argv.push_back(w.c_str());
  return dk::cli::flag_given(static_cast<int>(argv.size()), argv.data(), options, "--backward");
}

TEST(CliFlagGiven, AFlagCountsOnlyWhereItStandsAsAnOption) {
  Recorder r;
  const std::vector<Option> options = r.options();
  struct Case {
    std::vector<std::string> words;
    bool expected;
  } cases[] = {
      {{"--backward"}, true},
      {{"--until", "Mg=2", "--backward"}, true},
      // An inline value after a flag is ignored: still the flag.
      {{"--backward=yes"}, true},
      // A value that happens to spell the flag is a value.
      {{"--input", "--backward"}, false},
      {{"--input=--backward"}, false},
      // An unknown option that starts like it is not it.
      {{"--backwards"}, false},
      {{}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(given(c.words, options), c.expected) << c.words.size();
}

TEST(CliParse, AnAnsweringOptionEndsTheReadingWhereItStands) {
  Recorder before;
  // What comes before it is applied, and refused where it is wrong.
  EXPECT_FALSE(parse({"--input", "a", "--stop-here", "--input", "b", "--bogus"}, before.options()));
  EXPECT_EQ(before.seen, (std::vector<std::string>{"--input=a", "--stop-here="}));
  Recorder refused;
  EXPECT_THROW(parse({"--bogus", "--stop-here"}, refused.options()), dk::BadInput);
  // An option missing its value after it is not refused either.
  Recorder missing;
  EXPECT_FALSE(parse({"--stop-here", "--until"}, missing.options()));
  // Without it, every word is read and an option given twice is refused.
  Recorder all;
  EXPECT_TRUE(parse({"--until", "Mg=0.5", "Mg=0.4", "--backward"}, all.options()));
  EXPECT_EQ(all.seen,
            (std::vector<std::string>{"--until=Mg=0.5", "--until=Mg=0.4", "--backward="}));
  Recorder twice;
  EXPECT_THROW(parse({"--input", "a", "--input", "b"}, twice.options()), dk::BadInput);
}

}  // namespace
