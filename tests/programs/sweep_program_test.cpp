// dravenkoltar-sweep run as a user runs it: rows whose report is dravenkoltar's report of
// the same case, identical tables for every number of jobs and for shards put back
// together, the bad-input messages and statuses, --output never leaving a partial table,
// the progress display, a sweep's own table fed back with --cases, and --columns.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/options.h"
#include "core/decimal_digits.h"
#include "core/input_fields.h"
#include "core/quantity_info.h"
#include "core/record_quantities.h"
#include "report/result_report.h"
#include "sweep/rows.h"
#include "tests/support/sweep_cases.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

using dk::test::entries;
using dk::test::example_input;
using dk::test::example_with_nulls;
using dk::test::Launch;
using dk::test::Outcome;
using dk::test::program_cases;
using dk::test::ProgramCase;
using dk::test::read_bytes;
using dk::test::set_quantity;
using dk::test::spawn;
using dk::test::split_cells;
using dk::test::split_lines;
using dk::test::sweep_run;
using dk::test::TempDir;
using dk::test::wait_for;
using dk::test::with_values;
using dk::test::write_bytes;

using dk::RunRecord;
using namespace dk::sweep;

// A working directory and a capture directory for one run of the sweep.
class SweepRun {
 public:
  SweepRun() {
    fs::create_directory(root_ / "work");
    fs::create_directory(root_ / "capture");
  }
  fs::path work() const { return root_ / "work"; }
  fs::path file(const std::string& name) const { return work() / name; }
  void put(const std::string& name, const std::string& bytes) const {
    write_bytes(file(name), bytes);
  }
  Outcome sweep(const std::vector<std::string>& args, Launch launch = {}) const {
    return dk::test::run_in(DK_SWEEP_PROGRAM, args, work(), root_ / "capture", launch);
  }
  Outcome program() const { return dk::test::run_in(DK_PROGRAM, {}, work(), root_ / "capture"); }

 private:
  TempDir root_;
};

double parse_cell(const std::string& cell) {
  double x = 0;
  const auto [end, ec] = std::from_chars(cell.data(), cell.data() + cell.size(), x);
  EXPECT_TRUE(ec == std::errc() && end == cell.data() + cell.size()) << cell;
  return x;
}

// ---------------------------------------------------------------------------------------
// Rows equal the program's values

TEST(SweepRows, ProgramsReportEqualsTheReportOfTheSweepsRecordAndRow) {
  for (const ProgramCase& c : program_cases()) {
    SCOPED_TRACE(c.what);
    SweepRun r;
    r.put("evap_input.dat", with_values(c.base, c.values));
    ASSERT_EQ(r.program().status, 0);
    const std::string report = read_bytes(r.file("evap_output.dat"));
    ASSERT_EQ(report.size(), 3404u);
    EXPECT_EQ(dk::result_report(sweep_run(c.base, c.values)), report);

    // The sweep program's row for the same case, read back, writes the same report.
    r.put("base.dat", c.base);
    std::vector<std::string> args = {"--base", "base.dat", "--jobs", "2"};
    for (const auto& [name, v] : c.values)
      args.insert(args.end(), {"--set", name + "=" + dk::shortest_text(v)});
    const Outcome o = r.sweep(args);
    ASSERT_EQ(o.status, 0) << o.err;
    const std::vector<std::string> lines = split_lines(o.out);
    ASSERT_EQ(lines.size(), 2u);
    const std::vector<std::string> row = split_cells(lines[1]);
    // The varied fields that are not result columns have a column of their own.
    std::size_t k = 0;
    for (const auto& [name, v] : c.values) k += is_result_column(name) ? 0 : 1;
    ASSERT_EQ(row.size(), 1 + k + result_columns().size());
    EXPECT_EQ(row[0], "1");
    RunRecord from_row;
    for (std::size_t j = 0; j < result_columns().size(); ++j) {
      const std::string& cell = row[1 + k + j];
      // to_chars writes NaNs as nan or -nan, which from_chars reads (sign included).
      set_quantity(from_row, result_columns()[j].quantity, parse_cell(cell));
    }
    EXPECT_EQ(dk::result_report(from_row), report);
  }
}

// ---------------------------------------------------------------------------------------
// The table

TEST(SweepTable, HeaderNamesEveryColumnOnceInOrder) {
  SweepRun r;
  r.put("evap_input.dat", example_input());
  const Outcome o = r.sweep({"--set", "PH2=1e-4", "--set", "WTFEO=12", "--set", "TEMP=2000"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");  // standard error is not a terminal: no progress display
  const std::vector<std::string> header = split_cells(split_lines(o.out).at(0));
  // CASE, WTFEO (PH2 and TEMP are report quantities and keep only their report columns),
  // the 91 quantities of the report's 102 lines (11 are empty), the four further columns.
  ASSERT_EQ(header.size(), 1u + 1 + 91 + 4);
  EXPECT_EQ(std::set<std::string>(header.begin(), header.end()).size(), header.size());
  const std::vector<std::string> start = {"CASE", "WTFEO",  "TEMP", "PTOTAL",
                                          "PH2",  "RADIUS", "DRDT"};
  EXPECT_EQ(std::vector<std::string>(header.begin(), header.begin() + 7), start);
  const std::vector<std::string> end = {"VOXIDE_AL2O3", "VMELT",      "DMGGAS",     "DSIOGAS",
                                        "DFEGAS",       "DNAGAS",     "DALGAS",     "DALOGAS",
                                        "ALPHAACTO",    "FACTORMG24", "FACTORSI28", "FACTORFE54"};
  EXPECT_EQ(std::vector<std::string>(header.end() - 12, header.end()), end);
  EXPECT_NE(std::find(header.begin(), header.end(), "XMELT_MGO"), header.end());
  // The row: the case's values as given, shortest form.
  const std::vector<std::string> row = split_cells(split_lines(o.out).at(1));
  EXPECT_EQ(row[0], "1");
  EXPECT_EQ(row[1], "12");
  EXPECT_EQ(row[2], "2000");
  EXPECT_EQ(row[4], "1e-04");
}

// Two axes and 2100 cases: 33 blocks, more than the window of one job.
const std::vector<std::string> kGrid = {"--set", "TEMP=lin:1600:2400:700", "--set",
                                        "PH2=log:1e-7:1e-1:3"};

TEST(SweepTable, SameBytesForOneAndEightJobs) {
  SweepRun r;
  r.put("evap_input.dat", example_input());
  std::vector<std::string> one = kGrid, eight = kGrid;
  one.insert(one.end(), {"--jobs", "1"});
  eight.insert(eight.end(), {"--jobs", "8"});
  const Outcome a = r.sweep(one);
  const Outcome b = r.sweep(eight);
  ASSERT_EQ(a.status, 0) << a.err;
  ASSERT_EQ(b.status, 0) << b.err;
  EXPECT_TRUE(a.out == b.out) << "tables differ";
  const std::vector<std::string> lines = split_lines(a.out);
  ASSERT_EQ(lines.size(), 2101u);
  for (std::size_t i = 1; i < lines.size(); ++i)
    ASSERT_EQ(lines[i].substr(0, lines[i].find(',')), std::to_string(i)) << "rows out of order";
  // Case 4 is TEMP's second value with PH2's first: 1600 + 800/699, 1e-7 (in the report
  // columns TEMP and PH2, the first and third after CASE).
  const std::vector<std::string> row4 = split_cells(lines[4]);
  EXPECT_EQ(parse_cell(row4[1]), 1600.0 + 800.0 / 699.0);
  EXPECT_EQ(row4[3], "1e-07");
}

TEST(SweepTable, ShardsConcatenateToTheWholeTable) {
  SweepRun r;
  r.put("evap_input.dat", example_input());
  const Outcome whole = r.sweep(kGrid);
  ASSERT_EQ(whole.status, 0) << whole.err;
  for (int n : {3, 7}) {
    std::string joined;
    for (int k = 1; k <= n; ++k) {
      std::vector<std::string> args = kGrid;
      args.insert(args.end(),
                  {"--shard", std::to_string(k) + "/" + std::to_string(n), "--jobs", "3"});
      const Outcome o = r.sweep(args);
      ASSERT_EQ(o.status, 0) << o.err;
      joined += o.out;
    }
    EXPECT_TRUE(joined == whole.out) << n << " shards";
  }
  // More shards than cases: the empty ones write nothing, block 1 still the header.
  const Outcome small = r.sweep({"--set", "TEMP=1800,1900"});
  std::string joined;
  for (int k = 1; k <= 5; ++k) {
    const Outcome o = r.sweep({"--set", "TEMP=1800,1900", "--shard", std::to_string(k) + "/5"});
    ASSERT_EQ(o.status, 0) << o.err;
    if (k > 2) {
      EXPECT_EQ(o.out, "");
    }
    joined += o.out;
  }
  EXPECT_EQ(joined, small.out);
  // --header: every block starts with the header line.
  const Outcome second = r.sweep({"--set", "TEMP=1800,1900", "--shard", "2/2", "--header"});
  const std::vector<std::string> lines = split_lines(small.out);
  EXPECT_EQ(second.out, lines[0] + "\n" + lines[2] + "\n");
}

TEST(SweepTable, CsvCasesGiveTheSameRowsAsTheSameValuesFromSet) {
  SweepRun r;
  r.put("evap_input.dat", example_input());
  // Blanks, quotes, CR LF line ends and a blank line are all allowed.
  r.put("cases.csv",
        "TEMP, \"PH2\"\r\n1800,1e-4\r\n1800 , 1e-3\r\n\r\n2000,\"1e-4\"\r\n2.0D+03,0.001\r\n");
  const Outcome csv = r.sweep({"--cases", "cases.csv"});
  const Outcome set = r.sweep({"--set", "TEMP=1800,2000", "--set", "PH2=1e-4,1e-3"});
  ASSERT_EQ(csv.status, 0) << csv.err;
  ASSERT_EQ(set.status, 0) << set.err;
  EXPECT_EQ(csv.out, set.out);
  EXPECT_EQ(split_lines(csv.out).size(), 5u);
}

// ---------------------------------------------------------------------------------------
// Bad input: a message naming what is wrong, status 2, no table

struct BadCase {
  const char* what;
  std::vector<std::string> args;
  std::vector<std::string> message;  // pieces the message must hold
};

TEST(SweepBadInput, EachClassGivesItsMessageAndStatusTwo) {
  const BadCase cases[] = {
      {"unknown field",
       {"--set", "TEMPP=1500"},
       {"unknown input field 'TEMPP' in --set 'TEMPP=1500'; did you mean TEMP? Valid names: "
        "RADIUS, WTMGO,",
        "NUSSELTMULT\n"}},
      // Names are matched as written; the suggestion is found without regard to case.
      {"lower-case field",
       {"--set", "temp=1500"},
       {"unknown input field 'temp' in --set 'temp=1500'; did you mean TEMP? Valid names: "}},
      {"misspelt field", {"--set", "Wtfe0=1"}, {"'Wtfe0' in --set 'Wtfe0=1'; did you mean WTFEO?"}},
      {"no '='", {"--set", "TEMP"}, {"'TEMP'", "NAME=VALUES"}},
      {"range without N", {"--set", "TEMP=lin:1500:2500"}, {"malformed values 'lin:1500:2500'"}},
      {"empty list element", {"--set", "TEMP=1500,,1600"}, {"malformed values '1500,,1600'"}},
      {"not a number", {"--set", "PH2=1e-4x"}, {"malformed values '1e-4x'"}},
      {"N not whole",
       {"--set", "TEMP=lin:1500:2500:2.5"},
       {"malformed values 'lin:1500:2500:2.5'"}},
      {"N zero", {"--set", "TEMP=lin:1500:2500:0"}, {"'lin:1500:2500:0'", "at least 1"}},
      {"N beyond the largest count",
       {"--set", "TEMP=lin:1:2:99999999999999999999"},
       {"dravenkoltar-sweep: the count N of 'lin:1:2:99999999999999999999' in --set "
        "'TEMP=lin:1:2:99999999999999999999' is too large: at most 9223372036854775807\n"}},
      {"N negative beyond the smallest",
       {"--set", "TEMP=lin:1:2:-99999999999999999999"},
       {"'lin:1:2:-99999999999999999999'", "at least 1, not -99999999999999999999\n"}},
      {"N negative", {"--set", "PH2=log:1e-6:1e-2:-3"}, {"'log:1e-6:1e-2:-3'", "at least 1"}},
      // Exponents where the values belong (numpy's logspace takes exponents).
      {"log of exponents",
       {"--set", "PH2=log:-9:-1:3"},
       {"dravenkoltar-sweep: the log range 'log:-9:-1:3' in --set 'PH2=log:-9:-1:3' has an "
        "end that is not positive: A and B are the first and last values themselves, not "
        "powers of ten (for example log:1e-9:1e-1:3)\n"}},
      {"log through zero",
       {"--set", "PH2=log:-1e-6:1e-2:5"},
       {"the log range 'log:-1e-6:1e-2:5' in --set 'PH2=log:-1e-6:1e-2:5' has an end that is "
        "not positive: A and B are the first and last values themselves, not powers of ten "
        "(for example log:1e-9:1e-1:9)\n"}},
      {"log from zero",
       {"--set", "PH2=log:0:1e-2:5"},
       {"'log:0:1e-2:5'", "(for example log:1e-9:1e-1:9)"}},
      {"log of negative values",
       {"--set", "PTOTAL=log:-1:-100:3"},
       {"'log:-1:-100:3'", "not positive"}},
      // User text in a message: control and invalid bytes escaped, long texts cut.
      {"binary field name",
       {"--set", "TE\x01\xFFMP=1"},
       {"unknown input field 'TE\\x01\\xFFMP' in --set 'TE\\x01\\xFFMP=1'; did you mean TEMP?"}},
      {"long values",
       {"--set", "TEMP=" + std::string(300, '1') + "x"},
       {("malformed values '" + std::string(200, '1') +
         "\xE2\x80\xA6' in --set 'TEMP=" + std::string(195, '1') + "\xE2\x80\xA6': expected")}},
      {"field twice", {"--set", "TEMP=1", "--set", "TEMP=2"}, {"'TEMP'", "more than one --set"}},
      {"wrong cell count",
       {"--cases", "short.csv"},
       {"cases file 'short.csv' line 3: 1 cells, but the header names 2 columns\n"}},
      {"cell not a number", {"--cases", "word.csv"}, {"word.csv", "line 2", "PH2", "'abc'"}},
      {"unknown header",
       {"--cases", "header.csv"},
       {"unknown input field 'TEMPERATURE' in cases file 'header.csv' line 1 (header); did you "
        "mean TEMP? Valid names: "}},
      // A sweep's own table: CASE and the result columns are known, a typo is not.
      {"typo in a fed-back table",
       {"--cases", "typo.csv"},
       {"unknown input field 'DRDTT' in cases file 'typo.csv' line 1 (header); did you mean "}},
      {"CASE not a number",
       {"--cases", "case.csv"},
       {"cases file 'case.csv' line 3, column CASE: '2.5' is not a case number (a whole "
        "number from 1)\n"}},
      {"CASE zero", {"--cases", "case0.csv"}, {"line 2, column CASE: '0' is not a case number"}},
      {"column twice", {"--cases", "twice.csv"}, {"column 'CASE' appears twice"}},
      {"missing cases file", {"--cases", "none.csv"}, {"cannot open cases file 'none.csv'"}},
      // Endless or absurd inputs are read no further than their bound.
      {"endless base file",
       {"--base", "/dev/zero"},
       {"dravenkoltar-sweep: cannot read base file '/dev/zero': larger than 64 MiB\n"}},
      {"cases line too long",
       {"--cases", "long.csv"},
       {"dravenkoltar-sweep: cases file 'long.csv' line 2: longer than 1048576 bytes (1 MiB)\n"}},
      {"endless cases file",
       {"--cases", "/dev/zero"},
       {"dravenkoltar-sweep: cases file '/dev/zero' line 1: longer than 1048576 bytes (1 MiB)\n"}},
      {"missing base file", {"--base", "none.dat"}, {"cannot open base file 'none.dat'"}},
      {"malformed base file",
       {"--base", "bad.dat"},
       {"dravenkoltar-sweep: base file 'bad.dat' is not a valid input file: line 8, field "
        "TEMP: 'T=2000      TEMP: temperature of melt and gas, K': the value 'T=2000' is not "
        "a number: 'T' at its character 1 (Illegal character in numeric input)\n"}},
      {"short base file",
       {"--base", "short.dat"},
       {"dravenkoltar-sweep: base file 'short.dat' is not a valid input file: line 3, field "
        "WTSIO2: the file ends after 2 lines, before field 3 (WTSIO2) (Attempt to read past "
        "end of file)\n"}},
      {"bad --jobs", {"--jobs", "0"}, {"--jobs", "'0'"}},
      {"--jobs twice", {"--jobs", "1", "--jobs=2"}, {"option --jobs given twice"}},
      {"bad --shard", {"--shard", "4/3"}, {"--shard", "'4/3'"}},
      {"unknown option", {"--sett", "TEMP=1"}, {"unknown argument '--sett'"}},
      {"--set with --cases", {"--set", "TEMP=1", "--cases", "word.csv"}, {"cannot be combined"}},
  };
  SweepRun r;
  r.put("evap_input.dat", example_input());
  r.put("short.csv", "TEMP,PH2\n1800,1e-4\n1900\n");
  r.put("word.csv", "TEMP,PH2\n1800,abc\n");
  r.put("header.csv", "TEMPERATURE\n1800\n");
  r.put("typo.csv", "CASE,TEMP,DRDTT\n1,1800,0\n");
  r.put("case.csv", "CASE,TEMP,DRDT\n1,1800,0\n2.5,1900,0\n");
  r.put("case0.csv", "CASE,TEMP\n0,1800\n");
  r.put("twice.csv", "CASE,TEMP,CASE\n1,1800,1\n");
  r.put("long.csv", "TEMP\n" + std::string((1 << 20) + 1, '1') + "\n");
  std::string bad = example_input();
  bad.replace(bad.find("2000.0"), 6, "T=2000");
  r.put("bad.dat", bad);
  r.put("short.dat", "0.25\n10.0\n");
  const std::set<std::string> before = entries(r.work());
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--output", "table.csv"});
    const Outcome o = r.sweep(args);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.out, "");
    EXPECT_TRUE(o.err.starts_with("dravenkoltar-sweep: ")) << o.err;
    for (const std::string& piece : c.message)
      EXPECT_NE(o.err.find(piece), std::string::npos) << o.err;
    EXPECT_EQ(entries(r.work()), before);  // no table, no temporary file
  }
  // No --base and no evap_input.dat in the working directory.
  SweepRun empty;
  const Outcome o = empty.sweep({"--set", "TEMP=1500"});
  EXPECT_EQ(o.status, 2);
  EXPECT_NE(o.err.find("cannot open base file 'evap_input.dat'"), std::string::npos) << o.err;
}

// ---------------------------------------------------------------------------------------
// --output

TEST(SweepOutput, WritesTheWholeTableUnderItsNameAndNothingElse) {
  SweepRun r;
  r.put("evap_input.dat", example_input());
  const Outcome to_stdout = r.sweep(kGrid);
  std::vector<std::string> args = kGrid;
  args.insert(args.end(), {"--output", "table.csv"});
  Launch launch;
  launch.umask = 022;
  const Outcome o = r.sweep(args, launch);
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "");
  EXPECT_TRUE(read_bytes(r.file("table.csv")) == to_stdout.out);
  EXPECT_EQ(entries(r.work()), (std::set<std::string>{"evap_input.dat", "table.csv"}));
  struct stat st;
  ASSERT_EQ(stat(r.file("table.csv").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);  // 0664 before the umask 022
}

TEST(SweepOutput, AFailedWriteLeavesNoPartialFile) {
  SweepRun r;
  r.put("evap_input.dat", example_input());
  r.put("table.csv", "an older table\n");
  std::vector<std::string> args = kGrid;
  args.insert(args.end(), {"--output", "table.csv"});
  // The table is about 4 MB; the file-size limit stops it at 64 KiB.
  Launch launch;
  launch.file_size_limit = 65536;
  const Outcome o = r.sweep(args, launch);
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("cannot write"), std::string::npos) << o.err;
  EXPECT_EQ(entries(r.work()), (std::set<std::string>{"evap_input.dat", "table.csv"}));
  EXPECT_EQ(read_bytes(r.file("table.csv")), "an older table\n");
  // A directory that does not exist: status 1 before any case.
  const Outcome nodir = r.sweep({"--output", "no/such/dir/table.csv"});
  EXPECT_EQ(nodir.status, 1);
  EXPECT_NE(nodir.err.find("no/such/dir/table.csv"), std::string::npos) << nodir.err;
}

TEST(SweepOutput, AnInterruptedSweepLeavesNoPartialFile) {
  SweepRun r;
  r.put("evap_input.dat", example_input());
  r.put("table.csv", "an older table\n");
  TempDir capture;
  // Ten million cases: far from done when the signal comes.
  const pid_t pid =
      spawn(DK_SWEEP_PROGRAM,
            {"--set", "TEMP=lin:1500:2500:10000000", "--jobs", "2", "--output", "table.csv"},
            r.work(), capture / "out", capture / "err", {});
  // Wait until the temporary file exists and has rows in it.
  bool started = false;
  for (int i = 0; i < 500 && !started; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (const auto& e : fs::directory_iterator(r.work()))
      if (e.path().filename().string().starts_with("table.csv.") && fs::file_size(e.path()) > 0)
        started = true;
  }
  EXPECT_TRUE(started);
  kill(pid, SIGTERM);
  EXPECT_EQ(wait_for(pid), -SIGTERM);
  EXPECT_EQ(entries(r.work()), (std::set<std::string>{"evap_input.dat", "table.csv"}));
  EXPECT_EQ(read_bytes(r.file("table.csv")), "an older table\n");
}

// ---------------------------------------------------------------------------------------
// Progress

TEST(SweepProgress, ATerminalGetsOneRefreshedLineAtMostTenTimesASecond) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string slave = ptsname(master);
  SweepRun r;
  r.put("evap_input.dat", example_input());
  TempDir capture;
  const std::string out = (capture / "out").string();
  const std::string work = r.work().string();
  // The test holds the terminal open too, so that the master never reports a hang-up
  // while the sweep starts or after it ends.
  const int tty = open(slave.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(tty, 0);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (o < 0 || dup2(o, 1) < 0 || dup2(tty, 2) < 0 || chdir(work.c_str()) != 0) _exit(126);
    execl(DK_SWEEP_PROGRAM, DK_SWEEP_PROGRAM, "--set", "TEMP=lin:1500:2500:40000", "--jobs", "2",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  // Read the terminal while the sweep runs, so that it never blocks on a full buffer, then
  // what is left once it has exited.
  std::string shown;
  auto read_some = [&](int timeout_ms) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0 || !(p.revents & POLLIN)) return false;
    char buf[4096];
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) return false;
    shown.append(buf, static_cast<std::size_t>(n));
    return true;
  };
  int status = -1;
  const auto deadline = start + std::chrono::seconds(60);
  while (status < 0 && std::chrono::steady_clock::now() < deadline) {
    read_some(20);
    int ws;
    if (waitpid(pid, &ws, WNOHANG) == pid) status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128;
  }
  if (status < 0) {
    kill(pid, SIGKILL);
    wait_for(pid);
  }
  while (read_some(100)) {
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  close(tty);
  close(master);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(split_lines(read_bytes(out)).size(), 40001u);  // the table is unaffected
  // Every display starts with a carriage return and overwrites the last; the final one
  // shows the whole count and ends the line (the terminal turns the line feed into CR LF).
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown[0], '\r');
  EXPECT_NE(shown.find("40000 of 40000 cases"), std::string::npos) << shown;
  EXPECT_TRUE(shown.ends_with("\n")) << shown;
  const auto displays =
      static_cast<double>(std::count(shown.begin(), shown.end(), '\r')) - 1;  // CR LF
  EXPECT_LE(displays, seconds * 10 + 1) << shown;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// A sweep's own table fed back with --cases

std::string with_line(const std::string& bytes, std::size_t index, const std::string& text) {
  std::vector<std::string> lines = split_lines(bytes);
  lines.at(index) = text;
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

TEST(SweepCases, ASweepsOwnTableFedBackReproducesItselfBitForBit) {
  struct RoundTrip {
    const char* what;
    std::string base;
    std::vector<std::string> args;
  };
  const RoundTrip trips[] = {
      // TEMP and PH2 are report quantities (in their report columns only), WTFEO is not.
      {"report and input columns",
       example_input(),
       {"--set", "TEMP=1800,2000", "--set", "WTFEO=5,10", "--set", "PH2=1e-4,1e-3"}},
      // Null lines in the base file, and NaNs and infinities in the results.
      {"null lines", example_with_nulls(), {"--set", "MULTCA=1,3", "--set", "RADIUS=0,0.1"}},
      // The base's TEMP line is null: the report's TEMP, 0, fed back as a value.
      {"null TEMP", with_line(example_input(), 7, ", TEMP null"), {"--set", "WTNA2O=0,5"}},
      // Nothing varied: one case, the base file itself.
      {"nothing varied", example_input(), {}},
  };
  for (const RoundTrip& t : trips) {
    SCOPED_TRACE(t.what);
    SweepRun r;
    r.put("evap_input.dat", t.base);
    const Outcome first = r.sweep(t.args);
    ASSERT_EQ(first.status, 0) << first.err;
    r.put("table.csv", first.out);
    const Outcome again = r.sweep({"--cases", "table.csv"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_TRUE(again.out == first.out) << again.out.substr(0, 400);
  }
}

TEST(SweepCases, TheCaseColumnGivesTheRowNumbers) {
  SweepRun r;
  r.put("evap_input.dat", example_input());
  // A shard of a sweep carries its case numbers 3 and 4; fed back, it keeps them.
  const Outcome shard =
      r.sweep({"--set", "TEMP=1800,2000", "--set", "WTFEO=5,10", "--shard", "2/2", "--header"});
  ASSERT_EQ(shard.status, 0) << shard.err;
  const std::vector<std::string> lines = split_lines(shard.out);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(lines[1].starts_with("3,5,2000,")) << lines[1];
  EXPECT_TRUE(lines[2].starts_with("4,10,2000,")) << lines[2];
  r.put("shard.csv", shard.out);
  const Outcome again = r.sweep({"--cases", "shard.csv"});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_TRUE(again.out == shard.out);
  // The numbers are whatever the column holds, in the file's order.
  r.put("numbered.csv", "WTFEO,CASE\n5,17\n10,2\n");
  const Outcome numbered = r.sweep({"--cases", "numbered.csv"});
  ASSERT_EQ(numbered.status, 0) << numbered.err;
  const std::vector<std::string> rows = split_lines(numbered.out);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_TRUE(rows[0].starts_with("CASE,WTFEO,TEMP,")) << rows[0];
  EXPECT_TRUE(rows[1].starts_with("17,5,2000,")) << rows[1];
  EXPECT_TRUE(rows[2].starts_with("2,10,2000,")) << rows[2];
}

// ---------------------------------------------------------------------------------------
// Before the first case: the --output check and the size of a large table

// 3 000 000 cases of 96 columns (CASE, no column of their own, the 95 result columns).
const std::vector<std::string> kLargeGrid = {"--set", "TEMP=lin:1500:2500:3000", "--set",
                                             "PH2=log:1e-9:1e-1:1000"};

TEST(SweepOutput, ADirectoryFailsBeforeTheFirstCase) {
  SweepRun r;
  r.put("evap_input.dat", example_input());
  fs::create_directory(r.file("sub"));
  const std::set<std::string> before = entries(r.work());
  for (const std::string& dir : {std::string("."), std::string("sub"), std::string("sub/")}) {
    SCOPED_TRACE(dir);
    std::vector<std::string> args = kLargeGrid;
    args.insert(args.end(), {"--output", dir});
    const Outcome o = r.sweep(args);
    EXPECT_EQ(o.status, 1);
    // Only this line: the size of the table, said just before the first case, is not.
    EXPECT_EQ(o.err, "dravenkoltar-sweep: cannot write the table to '" + dir +
                         "': it names a directory, not a file\n");
    EXPECT_EQ(entries(r.work()), before);
    EXPECT_TRUE(fs::is_empty(r.file("sub")));
  }
}

// A name that is not a plain file is not replaced by one: a link keeps pointing at the
// table, and a FIFO (like /dev/null, which a rename would destroy for the whole machine
// when run as root) gets the table written into it.
TEST(SweepOutput, ALinkOrAFifoIsWrittenThroughNotReplaced) {
  SweepRun r;
  r.put("evap_input.dat", example_input());
  const std::vector<std::string> grid = {"--set", "TEMP=1500,2000", "--set", "PH2=0,1e-4"};
  const Outcome to_stdout = r.sweep(grid);
  ASSERT_EQ(to_stdout.status, 0) << to_stdout.err;

  r.put("real.csv", "old table\n");
  fs::create_symlink("real.csv", r.file("link.csv"));
  std::vector<std::string> args = grid;
  args.insert(args.end(), {"--output", "link.csv"});
  Outcome o = r.sweep(args);
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(fs::is_symlink(r.file("link.csv")));
  EXPECT_TRUE(read_bytes(r.file("real.csv")) == to_stdout.out);
  EXPECT_EQ(entries(r.work()), (std::set<std::string>{"evap_input.dat", "link.csv", "real.csv"}));
  fs::remove(r.file("link.csv"));
  fs::remove(r.file("real.csv"));

  // A link to a file still to be made (in a folder of its own, by a relative path): the
  // table becomes that file, and the link stays a link.
  fs::create_directory(r.file("sub"));
  fs::create_symlink("../made.csv", r.file("sub/ahead.csv"));
  args = grid;
  args.insert(args.end(), {"--output", "sub/ahead.csv"});
  o = r.sweep(args);
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(fs::is_symlink(r.file("sub/ahead.csv")));
  EXPECT_TRUE(read_bytes(r.file("made.csv")) == to_stdout.out);
  fs::remove_all(r.file("sub"));
  fs::remove(r.file("made.csv"));

  ASSERT_EQ(mkfifo(r.file("fifo").c_str(), 0600), 0);
  // The test holds both ends, so the sweep's open does not wait and the reader sees the
  // end of the data only when the test closes its own writing end.
  const int rd = open(r.file("fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(rd, 0);
  const int wr = open(r.file("fifo").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(wr, 0);
  ASSERT_EQ(fcntl(rd, F_SETFL, 0), 0);
  std::string received;
  std::thread reader([&] {
    char buf[4096];
    for (ssize_t n; (n = read(rd, buf, sizeof buf)) > 0;)
      received.append(buf, static_cast<std::size_t>(n));
  });
  args = grid;
  args.insert(args.end(), {"--output", "fifo"});
  o = r.sweep(args);
  close(wr);
  reader.join();
  close(rd);
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(received == to_stdout.out);
  struct stat st;
  ASSERT_EQ(lstat(r.file("fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(entries(r.work()), (std::set<std::string>{"evap_input.dat", "fifo"}));
}

TEST(SweepOutput, ALargeTableSaysItsCaseCountAndSizeFirst) {
  SweepRun r;
  r.put("evap_input.dat", example_input());
  std::vector<std::string> args = kLargeGrid;
  args.insert(args.end(), {"--output", "table.csv"});
  // 3e6 cases * 96 columns * 18 bytes = 5.184e9 bytes. The file-size limit ends the run
  // after its first rows.
  Launch limited;
  limited.file_size_limit = 65536;
  const Outcome o = r.sweep(args, limited);
  EXPECT_EQ(o.status, 1);
  EXPECT_TRUE(
      o.err.starts_with("dravenkoltar-sweep: 3000000 cases, an estimated 5.2 GB of output\n"))
      << o.err;
  EXPECT_EQ(entries(r.work()), (std::set<std::string>{"evap_input.dat"}));
  // A shard says its own count: a third of the cases, 1.7 GB.
  args.insert(args.end(), {"--shard", "1/3"});
  const Outcome shard = r.sweep(args, limited);
  EXPECT_TRUE(
      shard.err.starts_with("dravenkoltar-sweep: 1000000 cases, an estimated 1.7 GB of output\n"))
      << shard.err;
  // A tenth of it stays silent: 0.5 GB.
  const Outcome small = r.sweep({"--set", "TEMP=lin:1500:2500:300", "--set",
                                 "PH2=log:1e-9:1e-1:1000", "--output", "table.csv"},
                                limited);
  EXPECT_EQ(small.err.find("estimated"), std::string::npos) << small.err;
}

// ---------------------------------------------------------------------------------------
// Warnings: values outside the model's limits, by --check's rules, once per field

TEST(SweepWarnings, ValuesTheModelCannotUseWarnOncePerFieldAndLeaveTheTable) {
  SweepRun r;
  r.put("evap_input.dat", example_input());
  const std::vector<std::string> args = {"--set",      "TEMP=0,1800,0", "--set",
                                         "WTMGO=-5,7", "--jobs",        "2"};
  const Outcome o = r.sweep(args);
  ASSERT_EQ(o.status, 0) << o.err;
  std::vector<std::string> lines = split_lines(o.err);
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "dravenkoltar-sweep: warning: TEMP = 0 K: must be positive (an absolute "
                       "temperature)",
                       "dravenkoltar-sweep: warning: WTMGO = -5 wt%: must be positive (the Fe "
                       "and Na fluxes are divided by the MgO activity)"}));
  // The rows are those of the same cases one at a time, where each warns alone.
  const Outcome one = r.sweep({"--set", "TEMP=0", "--set", "WTMGO=-5"});
  EXPECT_EQ(split_lines(one.out).at(1), split_lines(o.out).at(1));
  const Outcome clean = r.sweep({"--set", "PH2=1e-4,1e-3"});
  EXPECT_EQ(clean.err, "");
}

// ---------------------------------------------------------------------------------------
// --columns, --help, --version

TEST(SweepAnswers, VersionIsTheProgramsVersion) {
  SweepRun r;
  const std::string v = dk::version_text();  // "dravenkoltar VERSION\n..."
  const Outcome o = r.sweep({"--version"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "dravenkoltar-sweep " + v.substr(13, v.find('\n') - 13) + "\n");
  EXPECT_EQ(o.err, "");
}

// An answer or a table that does not reach its device is a failure, status 1.
TEST(SweepAnswers, AnOutputThatCannotBeWrittenFails) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  SweepRun r;
  r.put("evap_input.dat", example_input());
  dk::test::Launch full;
  full.stdout_device = "/dev/full";
  const struct {
    std::vector<std::string> args;
    bool to_full;
    const char* message;
  } cases[] = {
      {{"--help"}, true, "cannot write standard output: No space left on device"},
      {{"--version"}, true, "cannot write standard output: No space left on device"},
      {{"--columns"}, true, "cannot write standard output: No space left on device"},
      {{"--set", "TEMP=1500"}, true, "cannot write standard output: No space left on device"},
      {{"--set", "TEMP=1500", "--output", "/dev/full"},
       false,
       "cannot write '/dev/full': No space left on device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    const Outcome o = r.sweep(c.args, c.to_full ? full : dk::test::Launch{});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, std::string("dravenkoltar-sweep: ") + c.message + "\n");
  }
}

TEST(SweepColumns, ListsEveryColumnOnceWithItsUnitAndMeaning) {
  SweepRun r;
  const Outcome o = r.sweep({"--columns"});
  ASSERT_EQ(o.status, 0) << o.err;
  const std::vector<std::string> lines = split_lines(o.out);
  std::map<std::string, std::string> listed;  // name -> the rest of its line
  for (const std::string& l : lines) {
    if (l.starts_with("#")) continue;
    const std::string name = l.substr(0, l.find(' '));
    EXPECT_TRUE(listed.emplace(name, l).second) << name << " listed twice";
  }
  EXPECT_EQ(listed.at("COLUMN"), "COLUMN        UNIT          MEANING");
  EXPECT_EQ(listed.at("CASE"), "CASE          -             case number, from 1");
  EXPECT_EQ(listed.at("TEMP"),
            "TEMP          K             temperature of melt and gas (input line 8)");
  EXPECT_EQ(listed.at("WTFEO"),
            "WTFEO         wt%           FeO content of the melt (input line 4)");
  EXPECT_EQ(listed.at("DRDT"), "DRDT          cm/s          shrink rate dr/dt (56Fe evaluation)");
  EXPECT_EQ(listed.at("JMG24"), "JMG24         mol/(cm^2 s)  Mg flux (24Mg evaluation)");
  EXPECT_EQ(listed.at("DMGGAS"), "DMGGAS        m^2/s         gas diffusivity of Mg");
  // Every column of a sweep that varies every field is listed, and nothing else.
  std::vector<std::string> all;
  for (const dk::InputField& f : dk::kInputFields)
    if (f.member) all.insert(all.end(), {"--set", std::string(f.name) + "=1"});
  r.put("evap_input.dat", example_input());
  const Outcome every = r.sweep(all);
  ASSERT_EQ(every.status, 0) << every.err;
  std::vector<std::string> header = split_cells(split_lines(every.out).at(0));
  header.push_back("COLUMN");
  EXPECT_EQ(std::set<std::string>(header.begin(), header.end()).size(), header.size());
  std::set<std::string> names;
  for (const auto& [name, line] : listed) names.insert(name);
  EXPECT_EQ(std::set<std::string>(header.begin(), header.end()), names);
  // And the table of units holds nothing that is neither a column nor a quantity of the
  // run record.
  for (const dk::QuantityInfo& q : dk::quantity_infos())
    EXPECT_TRUE(names.count(std::string(q.name)) || dk::find_record_quantity(q.name) != nullptr)
        << q.name;
}
