// Each tool refuses, before it runs, an output that is one of its inputs or its other
// output (cli/file_identity.h): status 2, the files untouched.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using dk::test::read_bytes;
using dk::test::TempDir;
using dk::test::write_bytes;

TEST(OutputClash, AnOutputThatIsAnInputIsRefusedAndTheInputKept) {
  TempDir dir;
  const std::string input = dk::test::example_input();
  const std::string ablate = dk::test::reference("reference-h2", "ablateinputMg.dat");
  write_bytes(dir / "ei.dat", input);
  write_bytes(dir / "mg.dat", ablate);
  struct Case {
    const char* program;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {DK_SWEEP_PROGRAM,
       {"--base", "ei.dat", "--output", "./ei.dat"},
       "dravenkoltar-sweep: --output './ei.dat' is the base file 'ei.dat': an output never "
       "replaces an input\n"},
#ifdef DK_EVOLVE_PROGRAM
      {DK_EVOLVE_PROGRAM,
       {"--input", "ei.dat", "--until", "Mg=0.9", "--output", "ei.dat"},
       "dravenkoltar-evolve: --output 'ei.dat' is the input file 'ei.dat': an output never "
       "replaces an input\n"},
      {DK_EVOLVE_PROGRAM,
       {"--input", "ei.dat", "--until", "Mg=0.9", "--melt", "diffusion", "--profiles", "./p.csv",
        "--output", "p.csv"},
       "dravenkoltar-evolve: --output 'p.csv' and --profiles './p.csv' are the same file\n"},
#endif
#ifdef DK_ABLATE_PROGRAM
      {DK_ABLATE_PROGRAM,
       {"mg.dat", "--output", "mg.dat"},
       "dravenkoltar-ablate: --output 'mg.dat' is the ablation input file 'mg.dat': an output "
       "never replaces an input\n"},
#endif
  };
  for (const Case& c : cases) {
    TempDir capture;
    const dk::test::Outcome r = dk::test::run_in(c.program, c.args, dir.path(), capture.path());
    EXPECT_EQ(r.status, 2) << c.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(read_bytes(dir / "ei.dat"), input);
    EXPECT_EQ(read_bytes(dir / "mg.dat"), ablate);
  }
  EXPECT_EQ(dk::test::entries(dir.path()), (std::set<std::string>{"ei.dat", "mg.dat"}));
}

}  // namespace
