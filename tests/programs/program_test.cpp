// End-to-end tests: the built program run as a child process in a fresh working directory,
// with its standard output, standard error and exit status captured, and every file it
// leaves behind examined.
#include <sys/stat.h>
#include <sys/types.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iomanip>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

using dk::test::entries;
using dk::test::example_input;
using dk::test::Launch;
using dk::test::Outcome;
using dk::test::read_bytes;
using dk::test::reference;
using dk::test::split_lines;
using dk::test::TempDir;
using dk::test::with_fields;
using dk::test::write_bytes;

// ---------------------------------------------------------------------------------------
// Fixture helpers

// One run in its own temporary tree: work/ is the program's working directory. An
// unprivileged run (for the permission cases, which root would pass through) gives the tree
// to that user and runs a copy of the program in it as that user.
class ProgramRun {
 public:
  enum class As { Tester, Unprivileged };
  explicit ProgramRun(As as = As::Tester) {
    fs::create_directory(root_.path() / "work");
    fs::create_directory(root_.path() / "capture");
    if (as == As::Unprivileged) user_ = dk::test::unprivileged_user();
    if (user_) {
      program_ = dk::test::program_copy_for(*user_, DK_PROGRAM, root_.path()).string();
      dk::test::give_to(root_.path(), *user_);
    }
  }
  fs::path work() const { return root_.path() / "work"; }
  fs::path file(const std::string& name) const { return work() / name; }
  void input(const std::string& bytes) const {
    write_bytes(file("evap_input.dat"), bytes);
    if (user_) dk::test::give_to(file("evap_input.dat"), *user_);
  }
  Outcome run(Launch launch = {}) const {
    launch.user = user_;
    return dk::test::run_in(program_, {}, work(), root_.path() / "capture", launch);
  }

 private:
  TempDir root_;
  std::optional<dk::test::User> user_;
  std::string program_ = DK_PROGRAM;
};

// ---------------------------------------------------------------------------------------
// What the rules fix

// The result files in the order the run writes them.
const std::array<const char*, 12> kResultFiles = {
    "evap_output.dat",     "ablateinputMg.dat", "ablateinputMg25.dat", "ablateinputSi.dat",
    "ablateinputSi29.dat", "ablateinputFe.dat", "ablateinputFe56.dat", "ablateinputNa.dat",
    "ablateinputCa.dat",   "ablateinputAl.dat", "ablateinputO.dat",    "ablateinputO18.dat"};

// 102 lines, 3404 bytes; 17 lines, 311 bytes.
constexpr std::size_t kReportBytes = 3404, kReportLines = 102;
constexpr std::size_t kAblateBytes = 311, kAblateLines = 17;

// The ten banner lines: each is the leading blank of a console line and the banner text;
// the " " lines are two blanks, the box lines 43 characters.
const std::string kBanner =
    "  \n"
    "  \n"
    "      +-----------------------------------+\n"
    "      !          DRAVENKOLTAR             !\n"
    "      !                                   !\n"
    "      ! Returns dr/dt for a silicate melt !\n"
    "      ! given T, PH2, and Ptotal          !\n"
    "      !                                   !\n"
    "      +-----------------------------------+\n"
    "  \n";
const std::string kMissingLine = " Could not find data file...quite.\n";
const std::string kClosing(dk::test::kClosingLines);
// The example's first-reading lines: PTOTAL = 1 and PH2 = 1e-4 in the console number form
// ("  1.00000000000000" and "  1.000000000000000E-004").
const std::string kPtotalLine = " P total =  1.00000000000000 bar\n";
const std::string kPh2Line = " PH2 =  1.000000000000000E-004\n";

// Header of a failure of the program's own input/output layer (its wording is this
// program's choice); an operating-system failure is headed "System Error:".
const std::string kRunTimeHeader = "? Run-time Error:\n";
const std::string kSystemHeader = "? System Error:\n";

std::string failure_report(const std::string& header, const std::string& message,
                           const std::string& statement) {
  return header + "? " + message + "\n? " + statement + ",...\n";
}

// The first n lines of the input (each with its line feed).
std::string first_lines(const std::string& bytes, std::size_t n) {
  std::string out;
  const auto lines = split_lines(bytes);
  for (std::size_t i = 0; i < n && i < lines.size(); ++i) out += lines[i] + "\n";
  return out;
}

// The invariants of every complete set of result files: fixed lengths and line counts,
// line feeds only, the last line ended.
void expect_result_file_shapes(const ProgramRun& run) {
  for (const char* name : kResultFiles) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(fs::is_regular_file(run.file(name)));
    const std::string bytes = read_bytes(run.file(name));
    const bool report = std::string(name) == "evap_output.dat";
    EXPECT_EQ(bytes.size(), report ? kReportBytes : kAblateBytes);
    EXPECT_EQ(static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')),
              report ? kReportLines : kAblateLines);
    EXPECT_EQ(bytes.find('\r'), std::string::npos);
    EXPECT_EQ(bytes.back(), '\n');
  }
}

std::set<std::string> only_input() { return {"evap_input.dat"}; }

// ---------------------------------------------------------------------------------------
// Complete runs

class GoldenRun : public ::testing::TestWithParam<const char*> {};

// Every byte of the reference runs: console, the twelve files, empty standard error,
// status 0, and nothing else left in the directory.
TEST_P(GoldenRun, ReproducesEveryByte) {
  const std::string name = GetParam();
  ProgramRun run;
  run.input(reference(name, "evap_input.dat"));
  const Outcome o = run.run();
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out, reference(name, "stdout.txt"));
  for (const char* file : kResultFiles) {
    SCOPED_TRACE(file);
    EXPECT_EQ(read_bytes(run.file(file)), reference(name, file));
  }
  expect_result_file_shapes(run);
  std::set<std::string> expected = only_input();
  expected.insert(kResultFiles.begin(), kResultFiles.end());
  EXPECT_EQ(entries(run.work()), expected);
}

INSTANTIATE_TEST_SUITE_P(Reference, GoldenRun, ::testing::ValuesIn(dk::test::kReferenceRuns),
                         [](const auto& info) {
                           std::string n = info.param;
                           std::replace(n.begin(), n.end(), '-', '_');
                           return n;
                         });

TEST(Program, ShippedExampleRunsToCompletion) {
  ProgramRun run;
  run.input(example_input());
  const Outcome o = run.run();
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
  // Banner first, the first reading's lines next, the closing lines last.
  ASSERT_GT(o.out.size(), kBanner.size() + kClosing.size());
  EXPECT_EQ(o.out.substr(0, kBanner.size()), kBanner);
  EXPECT_EQ(o.out.substr(kBanner.size(), kPtotalLine.size() + kPh2Line.size()),
            kPtotalLine + kPh2Line);
  EXPECT_EQ(o.out.substr(o.out.size() - kClosing.size()), kClosing);
  expect_result_file_shapes(run);
}

// Replacing, not extending: files longer than the new contents are cut to the new length.
// The reference run gives the exact bytes expected afterwards.
TEST(Program, ReplacesLongerResultFiles) {
  ProgramRun run;
  run.input(reference("reference-h2", "evap_input.dat"));
  const std::string old_contents(10000, 'x');
  write_bytes(run.file("evap_output.dat"), old_contents);
  write_bytes(run.file("ablateinputSi.dat"), old_contents);
  const Outcome o = run.run();
  ASSERT_EQ(o.status, 0) << o.err;
  for (const char* file : {"evap_output.dat", "ablateinputSi.dat"}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(read_bytes(run.file(file)), reference("reference-h2", file));
  }
}

// New files get mode 0664 less the process's file-creation mask.
class CreationMode : public ::testing::TestWithParam<std::pair<mode_t, mode_t>> {};

TEST_P(CreationMode, IsRwRwRLessUmask) {
  const auto [mask, expected] = GetParam();
  ProgramRun run;
  run.input(example_input());
  Launch launch;
  launch.umask = mask;
  ASSERT_EQ(run.run(launch).status, 0);
  for (const char* file : kResultFiles) {
    SCOPED_TRACE(file);
    struct stat st {};
    ASSERT_EQ(stat(run.file(file).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Umasks, CreationMode,
    // An empty mask shows the requested mode itself (not 0666).
    ::testing::Values(std::pair<mode_t, mode_t>{000, 0664}, std::pair<mode_t, mode_t>{002, 0664},
                      std::pair<mode_t, mode_t>{022, 0644}, std::pair<mode_t, mode_t>{077, 0600}),
    [](const auto& info) {
      std::ostringstream name;
      name << "Umask" << std::setw(3) << std::setfill('0') << std::oct << info.param.first;
      return name.str();
    });

// ---------------------------------------------------------------------------------------
// Missing input file: status 1, nothing written

TEST(Program, NoInputFileEndsAfterTheBannerWithStatusOne) {
  ProgramRun run;
  const Outcome o = run.run();
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, kBanner + kMissingLine);
  EXPECT_EQ(o.err, "");
  EXPECT_TRUE(entries(run.work()).empty());
}

// Result files from an earlier run are neither replaced nor touched.
TEST(Program, NoInputFileLeavesEarlierResultFilesAlone) {
  ProgramRun run;
  for (const char* file : kResultFiles) write_bytes(run.file(file), std::string("old ") + file);
  const Outcome o = run.run();
  EXPECT_EQ(o.status, 1);
  for (const char* file : kResultFiles) {
    SCOPED_TRACE(file);
    EXPECT_EQ(read_bytes(run.file(file)), std::string("old ") + file);
  }
}

// ---------------------------------------------------------------------------------------
// Failures while reading the input: status 255, three lines on standard error, console
// lines printed so far kept, no result file.

struct InputFailure {
  const char* name;
  std::string (*input)();  // the bytes of evap_input.dat
  std::string message;
  std::string stdout_after_banner;
};
void PrintTo(const InputFailure& c, std::ostream* os) { *os << c.name; }

class InputFailureCase : public ::testing::TestWithParam<InputFailure> {};

TEST_P(InputFailureCase, ReportsReadOnUnit11) {
  const InputFailure& c = GetParam();
  ProgramRun run;
  run.input(c.input());
  const Outcome o = run.run();
  EXPECT_EQ(o.status, 255);
  EXPECT_EQ(o.err, failure_report(kRunTimeHeader, c.message, "READ(UNIT=11"));
  EXPECT_EQ(o.out, kBanner + c.stdout_after_banner);
  EXPECT_EQ(entries(run.work()), only_input());
}

const InputFailure kInputFailures[] = {
    // 36 values: the file ends at the 37th read, after the P total and PH2 lines.
    {"ThirtySixValues", [] { return first_lines(example_input(), 36); },
     "Attempt to read past end of file", kPtotalLine + kPh2Line},
    {"EmptyFile", [] { return std::string(); }, "Attempt to read past end of file", ""},
    {"OnlyBlankLines", [] { return std::string("\n  \n\t\n"); }, "Attempt to read past end of file",
     ""},
    // A 37th line that holds only blanks carries no value.
    {"BlankThirtySeventhLine", [] { return first_lines(example_input(), 36) + "   \n"; },
     "Attempt to read past end of file", kPtotalLine + kPh2Line},
    // Field 20 malformed: both lines of fields 9 and 10 are already on the console.
    {"Field20Malformed",
     [] {
       return with_fields(example_input(), {{20, "1.5x"}});
     },
     "Illegal character in numeric input", kPtotalLine + kPh2Line},
    // "T=1500" in place of the temperature (field 8): before any console line.
    {"Field8Word",
     [] {
       return with_fields(example_input(), {{8, "T=1500"}});
     },
     "Illegal character in numeric input", ""},
    // An exponent letter needs a digit after it.
    {"ExponentWithoutDigits",
     [] {
       return with_fields(example_input(), {{1, "1.5E+"}});
     },
     "Illegal character in numeric input", ""},
    // A comment line is not skipped: its first word is read as field 8.
    {"CommentLineBeforeTemperature",
     [] {
       const std::string in = example_input();
       return first_lines(in, 7) + "temperature in K\n" + in.substr(first_lines(in, 7).size());
     },
     "Illegal character in numeric input", ""},
};

INSTANTIATE_TEST_SUITE_P(Reading, InputFailureCase, ::testing::ValuesIn(kInputFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// An endless input file is read no further than 64 MiB: a READ failure of the program's own.
TEST(Program, EndlessInputFailsTheReadOfUnit11) {
  ProgramRun run;
  fs::create_symlink("/dev/zero", run.file("evap_input.dat"));
  const Outcome o = run.run();
  EXPECT_EQ(o.status, 255);
  EXPECT_EQ(o.err, "? Run-time Error:\n? File too large (more than 64 MiB)\n? READ(UNIT=11,...\n");
  EXPECT_EQ(o.out, kBanner);
  EXPECT_EQ(entries(run.work()), only_input());
}

// A path that opens but cannot be read is an operating-system failure of the READ.
TEST(Program, InputThatIsADirectoryFailsTheRead) {
  ProgramRun run;
  fs::create_directory(run.file("evap_input.dat"));
  const Outcome o = run.run();
  EXPECT_EQ(o.status, 255);
  EXPECT_EQ(o.err, "? System Error:\n? Is a directory\n? READ(UNIT=11,...\n");
  EXPECT_EQ(o.out, kBanner);
  EXPECT_EQ(entries(run.work()), only_input());
}

// ---------------------------------------------------------------------------------------
// Standard output that cannot be written: a WRITE on unit 6, detected before any result
// file is opened. /dev/full refuses every write with ENOSPC; a pipe whose read end was
// closed before the program started fails its first write with EPIPE (and raises SIGPIPE,
// which must not kill the program), however little it writes.

struct ConsoleFailure {
  const char* name;
  bool with_input;
  bool closed_pipe;  // else /dev/full
};
void PrintTo(const ConsoleFailure& c, std::ostream* os) { *os << c.name; }

class ConsoleFailureCase : public ::testing::TestWithParam<ConsoleFailure> {};

TEST_P(ConsoleFailureCase, ReportsWriteOnUnit6) {
  const ConsoleFailure& c = GetParam();
  ProgramRun run;
  if (c.with_input) run.input(example_input());
  Launch launch;
  if (c.closed_pipe)
    launch.stdout_closed_pipe = true;
  else
    launch.stdout_device = "/dev/full";
  const Outcome o = run.run(launch);
  EXPECT_EQ(o.status, 255);
  EXPECT_EQ(o.err, failure_report(kSystemHeader, std::strerror(c.closed_pipe ? EPIPE : ENOSPC),
                                  "WRITE(UNIT=6"));
  EXPECT_EQ(entries(run.work()), c.with_input ? only_input() : std::set<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Console, ConsoleFailureCase,
                         ::testing::Values(ConsoleFailure{"DevFullCompleteRun", true, false},
                                           ConsoleFailure{"DevFullMissingInput", false, false},
                                           ConsoleFailure{"ClosedPipeCompleteRun", true, true},
                                           ConsoleFailure{"ClosedPipeMissingInput", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// Result files that cannot be created

// The reference run's console without its closing lines: everything up to the writing of
// the result files.
std::string golden_console_before_files(const std::string& name) {
  const std::string all = reference(name, "stdout.txt");
  return all.substr(0, all.size() - kClosing.size());
}

TEST(Program, DirectoryInPlaceOfTheReportFailsTheOpenOfUnit12) {
  ProgramRun run;
  run.input(reference("reference-h2", "evap_input.dat"));
  fs::create_directory(run.file("evap_output.dat"));
  const Outcome o = run.run();
  EXPECT_EQ(o.status, 255);
  EXPECT_EQ(o.err, "? System Error:\n? Is a directory\n? OPEN(UNIT=12,...\n");
  EXPECT_EQ(o.out, golden_console_before_files("reference-h2"));
  EXPECT_TRUE(fs::is_empty(run.file("evap_output.dat")));
  EXPECT_EQ(entries(run.work()), (std::set<std::string>{"evap_input.dat", "evap_output.dat"}));
}

// A directory at the k-th diffusion-model name: no result file is replaced, and no
// temporary file is left.
class AblateDirectory : public ::testing::TestWithParam<std::size_t> {};

TEST_P(AblateDirectory, FailsTheOpenOfUnit13AndWritesNoFile) {
  const std::size_t blocked = GetParam();  // index into kResultFiles, 1 to 11
  ProgramRun run;
  run.input(reference("reference-h2", "evap_input.dat"));
  fs::create_directory(run.file(kResultFiles[blocked]));
  const Outcome o = run.run();
  EXPECT_EQ(o.status, 255);
  EXPECT_EQ(o.err, "? System Error:\n? Is a directory\n? OPEN(UNIT=13,...\n");
  EXPECT_EQ(o.out, golden_console_before_files("reference-h2"));
  EXPECT_TRUE(fs::is_empty(run.file(kResultFiles[blocked])));
  EXPECT_EQ(entries(run.work()),
            (std::set<std::string>{"evap_input.dat", std::string(kResultFiles[blocked])}));
}

INSTANTIATE_TEST_SUITE_P(EachName, AblateDirectory, ::testing::Range<std::size_t>(1, 12),
                         [](const auto& info) {
                           std::string n = kResultFiles[info.param];
                           return n.substr(0, n.size() - 4);
                         });

// The result files of a run: name -> bytes.
std::map<std::string, std::string> result_files(const ProgramRun& run) {
  std::map<std::string, std::string> files;
  for (const char* name : kResultFiles)
    if (fs::is_regular_file(run.file(name))) files[name] = read_bytes(run.file(name));
  return files;
}

// A run that fails while writing leaves the previous run's twelve files as they were and
// no temporary file: a file-size limit that cuts the report (2048 bytes; standard output
// goes to /dev/null, which has no size), a directory at the last name.
TEST(Program, AFailedWriteKeepsThePreviousResultFiles) {
  const struct {
    const char* name;
    long long size_limit;
    const char* directory;  // made in place of this file, or nullptr
    std::string report;
  } cases[] = {
      {"size limit", 2048, nullptr,
       failure_report(kSystemHeader, std::strerror(EFBIG), "WRITE(UNIT=12")},
      {"directory", -1, "ablateinputO18.dat",
       "? System Error:\n? Is a directory\n? OPEN(UNIT=13,...\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramRun run;
    run.input(example_input());
    ASSERT_EQ(run.run().status, 0);
    if (c.directory != nullptr) {
      fs::remove(run.file(c.directory));
      fs::create_directory(run.file(c.directory));
    }
    const std::map<std::string, std::string> previous = result_files(run);
    const std::set<std::string> names = entries(run.work());
    run.input(reference("reference-h2", "evap_input.dat"));
    Launch launch;
    launch.file_size_limit = c.size_limit;
    if (c.size_limit >= 0) launch.stdout_device = "/dev/null";
    const Outcome o = run.run(launch);
    EXPECT_EQ(o.status, 255);
    EXPECT_EQ(o.err, c.report);
    if (c.size_limit < 0) {
      EXPECT_EQ(o.out, golden_console_before_files("reference-h2"));
    }
    EXPECT_EQ(result_files(run), previous);
    EXPECT_EQ(entries(run.work()), names);
  }
}

// A complete run replaces each file: an existing file keeps its mode, a new one gets 0664
// less the umask, a link to a file keeps being a link and its file is replaced, a link to
// a device has the device written in place.
TEST(Program, ReplacedFilesKeepTheirModesAndLinks) {
  ProgramRun run;
  run.input(example_input());
  ASSERT_EQ(run.run().status, 0);
  fs::permissions(run.file("evap_output.dat"), fs::perms(0600));
  fs::permissions(run.file("ablateinputMg.dat"), fs::perms(0640));
  fs::remove(run.file("ablateinputMg25.dat"));
  const fs::path elsewhere = run.work().parent_path() / "si.dat";
  fs::rename(run.file("ablateinputSi.dat"), elsewhere);
  fs::create_symlink(elsewhere, run.file("ablateinputSi.dat"));
  fs::remove(run.file("ablateinputNa.dat"));
  fs::create_symlink("/dev/null", run.file("ablateinputNa.dat"));
  run.input(reference("reference-h2", "evap_input.dat"));
  Launch launch;
  launch.umask = 027;
  const Outcome o = run.run(launch);
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, reference("reference-h2", "stdout.txt"));
  auto mode = [&](const char* name) {
    return fs::status(run.file(name)).permissions() & fs::perms::mask;
  };
  EXPECT_EQ(mode("evap_output.dat"), fs::perms(0600));
  EXPECT_EQ(mode("ablateinputMg.dat"), fs::perms(0640));
  EXPECT_EQ(mode("ablateinputMg25.dat"), fs::perms(0640));  // 0664 less 027
  EXPECT_EQ(mode("ablateinputSi29.dat"), fs::perms(0644));  // kept from the first run
  EXPECT_TRUE(fs::is_symlink(run.file("ablateinputSi.dat")));
  EXPECT_EQ(read_bytes(elsewhere), reference("reference-h2", "ablateinputSi.dat"));
  EXPECT_TRUE(fs::is_symlink(run.file("ablateinputNa.dat")));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  for (const std::string name : kResultFiles)
    if (name != "ablateinputNa.dat") {
      EXPECT_EQ(read_bytes(run.file(name)), reference("reference-h2", name)) << name;
    }
  std::set<std::string> names(kResultFiles.begin(), kResultFiles.end());
  names.insert("evap_input.dat");
  EXPECT_EQ(entries(run.work()), names);
}

// Permissions: root ignores them, so these run as an unprivileged user.
TEST(Program, ReadOnlyWorkingDirectoryFailsTheOpenOfUnit12) {
  ProgramRun run(ProgramRun::As::Unprivileged);
  run.input(reference("reference-h2", "evap_input.dat"));
  fs::permissions(run.work(), fs::perms(0555));
  const Outcome o = run.run();
  fs::permissions(run.work(), fs::perms(0755));
  EXPECT_EQ(o.status, 255);
  EXPECT_EQ(o.err, failure_report(kSystemHeader, std::strerror(EACCES), "OPEN(UNIT=12"));
  EXPECT_EQ(o.out, golden_console_before_files("reference-h2"));
  EXPECT_EQ(entries(run.work()), only_input());
}

// Result files that can be written in a directory that cannot: no temporary file can be
// made beside them, so they are rewritten in place.
TEST(Program, ReadOnlyWorkingDirectoryRewritesWritableFilesInPlace) {
  ProgramRun run(ProgramRun::As::Unprivileged);
  run.input(example_input());
  ASSERT_EQ(run.run().status, 0);
  run.input(reference("reference-h2", "evap_input.dat"));
  fs::permissions(run.work(), fs::perms(0555));
  const Outcome o = run.run();
  fs::permissions(run.work(), fs::perms(0755));
  ASSERT_EQ(o.status, 0) << o.err;
  for (const char* name : kResultFiles)
    EXPECT_EQ(read_bytes(run.file(name)), reference("reference-h2", name)) << name;
}

// An input file that cannot be opened for reading counts as missing.
TEST(Program, UnreadableInputIsTheMissingFileEnding) {
  ProgramRun run(ProgramRun::As::Unprivileged);
  run.input(example_input());
  fs::permissions(run.file("evap_input.dat"), fs::perms::none);
  const Outcome o = run.run();
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, kBanner + kMissingLine);
  EXPECT_EQ(entries(run.work()), only_input());
}

// An input file without write permission reads the same.
TEST(Program, ReadOnlyInputReadsTheSame) {
  ProgramRun run;
  run.input(reference("reference-h2", "evap_input.dat"));
  fs::permissions(run.file("evap_input.dat"), fs::perms(0444));
  const Outcome o = run.run();
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, reference("reference-h2", "stdout.txt"));
  EXPECT_EQ(read_bytes(run.file("evap_output.dat")), reference("reference-h2", "evap_output.dat"));
}

// ---------------------------------------------------------------------------------------
// Values that do not fit their fields, and a melt that does not shrink

// TEMP in F10.3 (line 1 of the report): 10 characters hold 999999.999 at most; from one
// million after rounding to three decimals the field is ten asterisks.
struct TemperatureLine {
  const char* name;
  const char* temp;
  const char* line1;
};
void PrintTo(const TemperatureLine& c, std::ostream* os) { *os << c.name; }

class TemperatureField : public ::testing::TestWithParam<TemperatureLine> {};

TEST_P(TemperatureField, FillsOrOverflowsF10_3) {
  ProgramRun run;
  run.input(with_fields(example_input(), {{8, GetParam().temp}}));
  const Outcome o = run.run();
  ASSERT_EQ(o.status, 0) << o.err;
  expect_result_file_shapes(run);
  const auto lines = split_lines(read_bytes(run.file("evap_output.dat")));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], GetParam().line1);
}

INSTANTIATE_TEST_SUITE_P(
    Report, TemperatureField,
    ::testing::Values(
        TemperatureLine{"OneMillion", "1.0e6", " Temperature (K) = **********"},
        // The double nearest 999999.9996 rounds up to 1000000.000, eleven characters.
        TemperatureLine{"RoundsUpToOneMillion", "999999.9996", " Temperature (K) = **********"},
        // The double nearest 999999.9994 is below 999999.9995 and rounds down.
        TemperatureLine{"LargestThatFits", "999999.9994", " Temperature (K) = 999999.999"}),
    [](const auto& info) { return std::string(info.param.name); });

// A melt with no evaporative flux at all, reached from an ordinary input file:
//   - GAMMAMG = GAMMASIO = 1e308: the velocity term K = (gamma R) T / sqrt(...) overflows at
//     gamma R, so K = +inf; at 0.25 cm and 1 bar tau > 100 for both species, g = 1, and
//     the factor 1 / (1 + inf) is exactly 0, so JMG = JSI = 0 (finite free fluxes times 0);
//   - no FeO, Na2O or CaO: a(FeO) = X(FeO) ACTFEO = 0, a(NaO0.5) = c(Na) 0.001 = 0 and the
//     Ca composition term are zero, so JFE = JNA = JCA = 0;
//   - GAMMAAL = 0: each Al-species numerator is 0 over a denominator of 1, so JAL = 0.
// Then JTOTAL = 0 and DRDT = VMELT * 0 = 0 in every evaluation, FINISHSEC = (RADIUS 0.01)/0
// = +inf, FINISHMIN and DTAUMG = +inf, and ABLATIONRATE = -0.
TEST(Program, ZeroShrinkRateGivesInfiniteTimesAndUnsignedZeroRate) {
  ProgramRun run;
  run.input(with_fields(example_input(), {{2, "50.0"},
                                          {3, "50.0"},
                                          {4, "0"},
                                          {5, "0"},
                                          {6, "0"},
                                          {7, "0"},
                                          {11, "1e308"},
                                          {12, "1e308"},
                                          {14, "0"}}));
  const Outcome o = run.run();
  ASSERT_EQ(o.status, 0) << o.err;
  expect_result_file_shapes(run);
  // Console: the 24Mg shrink rate is zero too.
  EXPECT_NE(o.out.find(" dr/dt =   0.000000000000000 cm/s\n"), std::string::npos);
  const auto report = split_lines(read_bytes(run.file("evap_output.dat")));
  // An exact zero in E13.4 takes the zero form 0.0000E+00.
  EXPECT_EQ(report.at(4), " dr/dt (cm/s)    =    0.0000E+00");
  for (std::size_t i = 1; i < kResultFiles.size(); ++i) {
    SCOPED_TRACE(kResultFiles[i]);
    const auto lines = split_lines(read_bytes(run.file(kResultFiles[i])));
    // INF right-justified in E13.5 after the leading blank; -0 written without a sign.
    EXPECT_EQ(lines.at(0), "           INF");
    EXPECT_EQ(lines.at(3), "   0.00000E+00");
    // Positive melt diffusivities: every chained time step is infinite as well.
    EXPECT_EQ(lines.at(5), "           INF");
    EXPECT_EQ(lines.at(2), "   2.50000E-01");  // RADIUS
    EXPECT_EQ(lines.at(6), "    500");
  }
}

}  // namespace
