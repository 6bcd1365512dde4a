// A decimal comma in an input file: the reader takes "1873,15" as 1873 without a word, so
// every tool that reads an input file says so before it runs, with the line and field, in
// the words of dravenkoltar --check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using dk::test::TempDir;

constexpr const char* kWarning =
    "line 8, TEMP: the comma after '1873' ends the value, which reads as 1873; the digits "
    "after it are not read (a decimal comma? write a point)\n";

TEST(DecimalComma, EveryToolThatReadsAnInputFileWarnsOfIt) {
  TempDir dir;
  dk::test::write_bytes(dir / "comma.dat",
                        dk::test::with_fields(dk::test::example_input(), {{8, "1873,15"}}));
  struct Case {
    const char* program;
    std::vector<std::string> args;
    std::string first_line;
  } cases[] = {
      {DK_SWEEP_PROGRAM,
       {"--base", "comma.dat", "--output", "s.csv"},
       std::string("dravenkoltar-sweep: warning: base file 'comma.dat': ") + kWarning},
#ifdef DK_EVOLVE_PROGRAM
      {DK_EVOLVE_PROGRAM,
       {"--input", "comma.dat", "--until", "Mg=0.9", "--output", "e.csv"},
       std::string("dravenkoltar-evolve: warning: input file 'comma.dat': ") + kWarning},
#endif
  };
  for (const Case& c : cases) {
    TempDir capture;
    const dk::test::Outcome r = dk::test::run_in(c.program, c.args, dir.path(), capture.path());
    EXPECT_EQ(r.status, 0) << c.program << ": " << r.err;
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), c.first_line) << c.program;
  }
  // A file without one says nothing of commas.
  dk::test::write_bytes(dir / "plain.dat", dk::test::example_input());
  TempDir capture;
  const dk::test::Outcome plain = dk::test::run_in(
      DK_SWEEP_PROGRAM, {"--base", "plain.dat", "--output", "p.csv"}, dir.path(), capture.path());
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.err, "");
}

}  // namespace
