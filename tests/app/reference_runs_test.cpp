// The reference runs in process, the layers together: the evaluation's record, report and
// console, and the console's isotope sections after the program's banner and the first
// reading, byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "app/program.h"
#include "core/console.h"
#include "core/run_record.h"
#include "report/result_report.h"
#include "run/compute.h"
#include "run/evaluation.h"
#include "tests/support/program_record.h"
#include "tests/support/test_support.h"

namespace {

using dk::RunRecord;
using dk::test::BytesSecondReading;
using dk::test::first_reading;
using dk::test::GoldenRun;
using dk::test::program_record;
using dk::test::reference;
using dk::test::same_bits;

// The console of a reference run from its first section to its last: without the banner
// (10 lines), the first reading's three lines and the four closing lines.
std::string console_sections(const std::string& stdout_text) {
  std::size_t start = 0;
  for (int i = 0; i < 13; ++i) start = stdout_text.find('\n', start) + 1;
  const std::string_view closing = dk::test::kClosingLines;
  EXPECT_TRUE(stdout_text.ends_with(closing));
  return stdout_text.substr(start, stdout_text.size() - closing.size() - start);
}

TEST(Evaluate, GivesTheReferenceRunsRecordReportAndConsole) {
  for (const char* run : dk::test::kReferenceRuns) {
    SCOPED_TRACE(run);
    const std::string input = reference(run, "evap_input.dat");
    dk::StringConsole console;
    const RunRecord rec = dk::evaluate(dk::Inputs::from_bytes(input), &console);
    EXPECT_TRUE(same_bits(rec, program_record(input)));
    EXPECT_EQ(dk::result_report(rec), reference(run, "evap_output.dat"));
    EXPECT_EQ(console.text, console_sections(reference(run, "stdout.txt")));
    // Without a console the record is the same.
    EXPECT_TRUE(same_bits(dk::evaluate(dk::Inputs::from_bytes(input)), rec));
  }
}

// The console lines of the sections, byte for byte against a reference run: banner and
// first reading, then the magnesium, silicon, iron and oxygen sections, then the four
// closing lines.
void expect_console_matches(const std::string& run) {
  const std::string expected = reference(run, "stdout.txt");
  dk::StringConsole head;
  dk::print_banner(head);
  const GoldenRun g = first_reading(run, &head);

  RunRecord rec = g.first;
  dk::StringConsole sections;
  BytesSecondReading second(g.input);
  ASSERT_TRUE(dk::compute_run(rec, &sections, second));

  const std::string_view closing = dk::test::kClosingLines;
  ASSERT_GE(expected.size(), head.text.size() + closing.size());
  ASSERT_EQ(expected.substr(0, head.text.size()), head.text);
  ASSERT_EQ(expected.substr(expected.size() - closing.size()), closing);
  const std::string want =
      expected.substr(head.text.size(), expected.size() - head.text.size() - closing.size());

  // Section by section (each starts at the separator line) for a readable failure.
  const std::string sep = " +----------------------------------------------------+\n";
  auto split = [&](const std::string& s) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (at < s.size()) {
      std::size_t next = s.find(sep, at + 1);
      if (next == std::string::npos) next = s.size();
      parts.push_back(s.substr(at, next - at));
      at = next;
    }
    return parts;
  };
  const std::vector<std::string> want_parts = split(want), got_parts = split(sections.text);
  ASSERT_EQ(want_parts.size(), 4u);  // magnesium, silicon, iron, oxygen
  ASSERT_EQ(got_parts.size(), want_parts.size());
  const char* names[4] = {"magnesium", "silicon", "iron", "oxygen"};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(got_parts[k], want_parts[k]) << names[k] << " section";
  EXPECT_EQ(sections.text, want);
}

TEST(IsotopeRun, ConsoleSectionsMatchTheReferenceRuns) {
  for (const char* run : dk::test::kReferenceRuns) {
    SCOPED_TRACE(run);
    expect_console_matches(run);
  }
}

}  // namespace
