// dravenkoltar's options run as a user runs them: --check reads its file and writes
// nothing but its report; --help, --version and usage errors run nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/options.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

using dk::test::read_bytes;
using dk::test::write_bytes;

// Runs the built program as a child process and checks its exit status, both output streams and
// the names left in its working directory. The fixture gives each test a fresh tree, and the runs
// within one test share it, so files written at the start serve every later run. Expected reports
// and usage text come partly from the application's own functions, called in the test process, and
// partly from literals that fix the wording independently.
std::string example() { return dk::test::example_input(); }

// The example with line `line` (from 1) replaced.
std::string with_line(int line, const std::string& text) {
  return dk::test::with_fields(example(), {{line, text}});
}

// ---------------------------------------------------------------------------------------
// The program's options, run as a user runs them

// A working directory of its own for each run of the program, and one for its capture.
class ProgramDir : public ::testing::Test {
 protected:
  // The two directories are siblings, so captured output in capture/ never shows up among the
  // names that entries() collects from work/.
  void SetUp() override {
    fs::create_directory(root_.path() / "work");
    fs::create_directory(root_.path() / "capture");
  }
  fs::path work() const { return root_.path() / "work"; }
  // Collects names only, without descending into subdirectories; the set makes the comparison
  // independent of directory order. A file whose bytes change under the same name goes unnoticed
  // here.
  std::set<std::string> entries() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(work())) names.insert(e.path().filename().string());
    return names;
  }
  dk::test::Outcome program(const std::vector<std::string>& args,
                            const dk::test::Launch& launch = {}) const {
    return dk::test::run_in(DK_PROGRAM, args, work(), root_.path() / "capture", launch);
  }
  dk::test::TempDir root_;
};

TEST_F(ProgramDir, CheckReadsTheFileAndWritesNothingButItsReport) {
  write_bytes(work() / "evap_input.dat", example());
  write_bytes(work() / "mine.dat", with_line(8, "2000-2100"));
  write_bytes(work() / "bad.dat", with_line(8, "2000K"));
  // Taken after the three inputs are written, so the comparison at the end fails for any file the
  // runs add or remove.
  const std::set<std::string> before = entries();
  // With no file named, --check reads evap_input.dat, the name its report then carries.
  const dk::test::Outcome clean = program({"--check"});
  EXPECT_EQ(clean.status, 0);
  EXPECT_EQ(clean.out, dk::check_report("evap_input.dat", example()).text);
  EXPECT_TRUE(clean.out.ends_with("\nevap_input.dat: no warnings\n"));
  EXPECT_EQ(clean.err, "");
  const dk::test::Outcome warned = program({"--check", "mine.dat"});
  EXPECT_EQ(warned.status, 1);
  EXPECT_TRUE(warned.out.ends_with("\nmine.dat: 2 warnings\n")) << warned.out;
  EXPECT_EQ(program({"--check", "bad.dat"}).status, 2);
  const dk::test::Outcome missing = program({"--check", "none.dat"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.out, "none.dat: cannot open: No such file or directory\n");
  // On Linux a directory opens for reading and only the read fails, hence "cannot read" where the
  // missing file gives "cannot open".
  const dk::test::Outcome dir = program({"--check", "."});
  EXPECT_EQ(dir.status, 2);
  EXPECT_EQ(dir.out, ".: cannot read: Is a directory\n");
  // An endless file is read no further than 64 MiB.
  const dk::test::Outcome endless = program({"--check", "/dev/zero"});
  EXPECT_EQ(endless.status, 2);
  EXPECT_EQ(endless.out, "/dev/zero: cannot read: File too large (more than 64 MiB)\n");
  EXPECT_EQ(entries(), before);
}

// An answer that does not reach standard output is a failure, whatever it would have said.
TEST_F(ProgramDir, AnAnswerThatCannotBeWrittenFailsWithStatus255) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  write_bytes(work() / "evap_input.dat", example());
  write_bytes(work() / "bad.dat", with_line(8, "2000K"));
  dk::test::Launch full;
  full.stdout_device = "/dev/full";
  // Written normally, these would end with 0, 0, 0, 2 and 2; the failed write must override
  // success and failure alike.
  const std::vector<std::vector<std::string>> cases = {
      {"--help"}, {"--version"}, {"--check"}, {"--check", "bad.dat"}, {"--check", "none.dat"}};
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(args.back());
    const dk::test::Outcome o = program(args, full);
    EXPECT_EQ(o.status, 255);
    EXPECT_EQ(o.err, "dravenkoltar: cannot write standard output: No space left on device\n");
  }
}

TEST_F(ProgramDir, HelpVersionAndUsageErrorsRunNothing) {
  write_bytes(work() / "evap_input.dat", example());
  const std::set<std::string> before = entries();
  const dk::test::Outcome help = program({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, dk::usage_text());
  EXPECT_TRUE(help.out.starts_with("Usage: dravenkoltar\n       dravenkoltar --check [FILE]\n"));
  const dk::test::Outcome version = program({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(version.out.starts_with("dravenkoltar 1.0\ncompiler: GCC ")) << version.out;
  EXPECT_NE(version.out.find("\nC library: GNU C Library 2."), std::string::npos) << version.out;
  const struct {
    std::vector<std::string> args;
    std::string first_line;
  } usage_errors[] = {
      {{"myinput.dat"}, "dravenkoltar: unknown argument 'myinput.dat'"},
      {{"--chek"}, "dravenkoltar: unknown argument '--chek'; did you mean --check?"},
      {{"--hepl"}, "dravenkoltar: unknown argument '--hepl'; did you mean --help?"},
      {{"--x"}, "dravenkoltar: unknown argument '--x'"},
      {{"--check", "a.dat", "b.dat"}, "dravenkoltar: --check takes at most one file"},
      {{"--help", "x"}, "dravenkoltar: --help takes no argument"},
      {{"--version", "x"}, "dravenkoltar: --version takes no argument"},
  };
  for (const auto& u : usage_errors) {
    SCOPED_TRACE(u.first_line);
    const dk::test::Outcome r = program(u.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, u.first_line + "\n" + dk::usage_text());
  }
  EXPECT_EQ(entries(), before);  // no result file written, the input untouched
  EXPECT_EQ(read_bytes(work() / "evap_input.dat"), example());
}

}  // namespace
