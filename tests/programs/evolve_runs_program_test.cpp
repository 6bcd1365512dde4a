// dravenkoltar-evolve --set: one value as an edited input file holds it, and the axis form's
// table of runs against the single runs it is made of, for any --jobs and --shard; the
// statuses and messages of many runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/axis.h"
#include "core/decimal_digits.h"
#include "evolve/table/columns.h"
#include "run/evaluation.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

using dk::test::Launch;
using dk::test::Outcome;
using dk::test::read_bytes;
using dk::test::split_lines;
using dk::test::TempDir;
using dk::test::write_bytes;

Outcome run_program(const TempDir& dir, const std::vector<std::string>& args,
                    const Launch& launch = {}) {
  TempDir capture;
  return dk::test::run_in(DK_EVOLVE_PROGRAM, args, dir.path(), capture.path(), launch);
}

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A directory with the example as evap_input.dat and a path of temperatures.
struct Dir {
  TempDir dir;
  Dir() {
    write_bytes(dir / "evap_input.dat", dk::test::example_input());
    write_bytes(dir / "cooling.csv", "TIME,TEMP\n0,2000\n3000,1900\n");
  }
};

TEST(EvolveSet, OneValueGivesTheRunOfAnEditedFile) {
  struct Case {
    const char* what;
    std::vector<std::string> sets;
    std::vector<std::pair<int, std::string>> lines;  // the edited file's lines
    std::vector<std::string> options;
  };
  const std::vector<Case> cases = {
      {"temperature and hydrogen, in the input file's number forms",
       {"--set", "TEMP=1.95D+03", "--set", "PH2=1e-6"},
       {{8, "1.95D+03"}, {10, "1e-6"}},
       {"--until", "Mg=0.5", "--at", "Mg=0.9,0.7"}},
      {"a radius and a multiplier, cooling",
       {"--set", "RADIUS=0.1", "--set=MULTCA=0.5"},
       {{1, "0.1"}, {19, "0.5"}},
       {"--cooling", "100", "--until", "T=1950", "--points", "5", "--until", "t=1e5"}},
      {"hydrogen beside a path of temperatures",
       {"--set", "PH2=1e-6"},
       {{10, "1e-6"}},
       {"--path", "cooling.csv", "--until", "t=3000", "--every", "600"}},
      {"a value warning", {"--set", "PH2=2"}, {{10, "2"}}, {"--until", "t=60"}},
      {"a start outside the limits", {"--set", "RADIUS=0"}, {{1, "0"}}, {"--until", "t=60"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Dir d;
    write_bytes(d.dir / "edited.dat", dk::test::with_fields(dk::test::example_input(), c.lines));
    const Outcome set = run_program(d.dir, joined(c.options, c.sets));
    const Outcome edited = run_program(d.dir, joined(c.options, {"--input", "edited.dat"}));
    EXPECT_EQ(set.status, edited.status);
    EXPECT_EQ(set.out, edited.out);
    EXPECT_EQ(set.err, edited.err);
    EXPECT_NE(set.err.find("dravenkoltar-evolve: "), std::string::npos);
  }
}

// The runs of TEMP=1900,2000 x PH2=log:1e-6:1e-4:3, each alone: its table and its line on
// standard error.
struct SingleRuns {
  std::vector<std::string> rows;  // each run's rows, with its RUN in front
  std::vector<std::string> err;   // each run's standard error, its name in front
};

// δ25Mg reaches 0.362 before Mg = 0.5 at 1900 K and at 2000 K with 1e-6 bar of H2, not in
// the other two runs (0.3618 and 0.3613), which each name it on a line of their own.
const std::vector<std::string> kOptions = {"--until", "Mg=0.5",      "--at",     "Mg=0.9",
                                           "--at",    "D25MG=0.362", "--delta0", "D29SI=-0.2"};
const std::vector<std::string> kGrid = {"--set", "TEMP=1900,2000", "--set", "PH2=log:1e-6:1e-4:3"};

SingleRuns single_runs(const TempDir& dir) {
  const dk::Axis temp = dk::Axis::parse("TEMP=1900,2000");
  const dk::Axis ph2 = dk::Axis::parse("PH2=log:1e-6:1e-4:3");
  SingleRuns s;
  int run = 0;
  for (std::uint64_t i = 0; i < temp.size(); ++i)
    for (std::uint64_t j = 0; j < ph2.size(); ++j) {
      const std::string t = dk::shortest_text(temp.value(i)), p = dk::shortest_text(ph2.value(j));
      const Outcome one =
          run_program(dir, joined(kOptions, {"--set", "TEMP=" + t, "--set", "PH2=" + p}));
      EXPECT_EQ(one.status, 0) << one.err;
      const std::string number = std::to_string(++run);
      std::string rows;
      const std::vector<std::string> lines = split_lines(one.out);
      EXPECT_EQ(lines[0] + "\n", dk::evolve::header_line());
      for (std::size_t k = 1; k < lines.size(); ++k) rows += number + "," + lines[k] + "\n";
      s.rows.push_back(rows);
      // Each line of the run's standard error, with the run's name after the program's.
      const std::string program = "dravenkoltar-evolve: ";
      std::string err;
      for (const std::string& line : split_lines(one.err)) {
        EXPECT_EQ(line.rfind(program, 0), 0u);
        err += program + "run " + number + " (TEMP=" + t + ", PH2=" + p +
               "): " + line.substr(program.size()) + "\n";
      }
      // The stop's line; the row not reached at 2000 K; the warning of beta Pe where that of
      // Mg or Si exceeds 0.1 at the start (this run's record).
      const dk::RunRecord r = dk::evaluate(dk::Inputs::from_bytes(
          dk::test::with_fields(dk::test::example_input(), {{8, t}, {10, p}})));
      const bool mixing = r.FRACMG * r.PECLETMG > 0.1 || r.FRACSI * r.PECLETSI > 0.1;
      EXPECT_EQ(split_lines(one.err).size(), (run > 4 ? 2u : 1u) + (mixing ? 1u : 0u)) << one.err;
      EXPECT_EQ(one.err.find("warning: at t = 0 s beta Pe of ") != std::string::npos, mixing);
      s.err.push_back(err);
    }
  return s;
}

TEST(EvolveRuns, TheTableOfRunsIsTheSingleRunsInOrder) {
  Dir d;
  const SingleRuns single = single_runs(d.dir);
  ASSERT_EQ(single.rows.size(), 6u);
  const std::string header = "RUN," + dk::evolve::header_line();
  std::string table = header, err;
  for (std::size_t k = 0; k < single.rows.size(); ++k) {
    table += single.rows[k];
    err += single.err[k];
  }
  EXPECT_NE(err.find("run 2 (TEMP=1900, PH2=1e-05): stopped at t = "), std::string::npos);
  for (const char* jobs : {"1", "8"}) {
    SCOPED_TRACE(jobs);
    const Outcome r = run_program(d.dir, joined(joined(kOptions, kGrid), {"--jobs", jobs}));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, table);
    EXPECT_EQ(r.err, err);
    const Outcome file =
        run_program(d.dir, joined(joined(kOptions, kGrid), {"--jobs", jobs, "--output", "t.csv"}));
    EXPECT_EQ(file.status, 0);
    EXPECT_EQ(read_bytes(d.dir / "t.csv"), table);
  }
  // Four blocks of six runs (2, 2, 1, 1), joined; the header in every one with --header.
  std::string blocks, headed;
  for (const char* shard : {"1/4", "2/4", "3/4", "4/4"}) {
    SCOPED_TRACE(shard);
    const Outcome r = run_program(d.dir, joined(joined(kOptions, kGrid), {"--shard", shard}));
    EXPECT_EQ(r.status, 0);
    blocks += r.out;
    headed += run_program(d.dir, joined(joined(kOptions, kGrid), {"--shard", shard, "--header"}))
                  .out.substr(header.size());
  }
  EXPECT_EQ(blocks, table);
  EXPECT_EQ(header + headed, table);
  // A block without a run: nothing, and status 0.
  const Outcome none =
      run_program(d.dir, joined(kOptions, {"--set", "TEMP=1900,2000", "--shard", "3/3"}));
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.out, "");
}

// With --melt diffusion too the table of runs is the single runs, RUN before each row, each
// with the zoned melt's 65 columns.
TEST(EvolveRuns, AZonedMeltsTableOfRunsIsItsSingleRuns) {
  Dir d;
  const std::vector<std::string> zoned = {"--until", "Mg=0.8", "--melt", "diffusion",
                                          "--cells", "8",      "--at",   "Mg=0.9"};
  std::string table = "RUN," + dk::evolve::header_line(dk::evolve::kAllColumnCount);
  int run = 0;
  for (const char* temp : {"1900", "2000"}) {
    const Outcome one = run_program(d.dir, joined(zoned, {"--set", std::string("TEMP=") + temp}));
    ASSERT_EQ(one.status, 0) << one.err;
    const std::vector<std::string> lines = split_lines(one.out);
    ASSERT_EQ(lines.size(), 4u);  // the header, t = 0, Mg = 0.9, Mg = 0.8
    ++run;
    for (std::size_t k = 1; k < lines.size(); ++k)
      table += std::to_string(run) + "," + lines[k] + "\n";
  }
  const Outcome many =
      run_program(d.dir, joined(zoned, {"--set", "TEMP=1900,2000", "--jobs", "2"}));
  EXPECT_EQ(many.status, 0) << many.err;
  EXPECT_EQ(many.out, table);
}

// --cases: each row a run, its settings zipped (pure hydrogen: PTOTAL = PH2 in each), the
// table the single runs of those settings with RUN before each row; a --set of one value
// edits every run's start.
TEST(EvolveRuns, ACasesFilesRowsAreTheSingleRunsOfTheirSettings) {
  Dir d;
  write_bytes(d.dir / "h2.csv", "PTOTAL, PH2\n1e-4,1e-4\n\n\"1e-2\",1e-2\n");
  const std::vector<std::string> options = {"--until", "Mg=0.5", "--at",
                                            "Mg=0.9",  "--set",  "TEMP=1900"};
  std::string table = "RUN," + dk::evolve::header_line();
  int run = 0;
  for (const char* p : {"1e-4", "1e-2"}) {
    const Outcome one = run_program(d.dir, joined(options, {"--set", std::string("PTOTAL=") + p,
                                                            "--set", std::string("PH2=") + p}));
    ASSERT_EQ(one.status, 0) << one.err;
    const std::vector<std::string> lines = split_lines(one.out);
    ++run;
    for (std::size_t k = 1; k < lines.size(); ++k)
      table += std::to_string(run) + "," + lines[k] + "\n";
  }
  for (const char* jobs : {"1", "2"}) {
    const Outcome many = run_program(d.dir, joined(options, {"--cases", "h2.csv", "--jobs", jobs}));
    EXPECT_EQ(many.status, 0) << many.err;
    EXPECT_EQ(many.out, table);
    EXPECT_NE(many.err.find("run 2 (PTOTAL=0.01, PH2=0.01): stopped at t = "), std::string::npos)
        << many.err;
  }
  const struct {
    std::vector<std::string> args;
    std::string err;
  } refused[] = {
      {{"--cases", "h2.csv", "--set", "TEMP=1800,1900"},
       "dravenkoltar-evolve: --cases and a --set in the axis form cannot be combined: put every "
       "varied field in the cases file\n"},
      {{"--cases", "h2.csv", "--set", "PH2=1e-3"},
       "dravenkoltar-evolve: input field 'PH2' is given by --set and by the cases file "
       "'h2.csv'\n"},
      {{"--cases", "none.csv"},
       "dravenkoltar-evolve: cannot open cases file 'none.csv': No such file or directory\n"},
  };
  for (const auto& c : refused) {
    const Outcome r = run_program(d.dir, joined({"--until", "Mg=0.5"}, c.args));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
}

TEST(EvolveRuns, StatusesAndMessages) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::vector<std::string> messages;  // in standard error, in this order
    bool output_written;                // out.csv replaced (its earlier bytes "earlier\n")
  };
  const std::vector<Case> cases = {
      {"a start outside the limits: status 3 over 0",
       {"--until", "t=60", "--set", "RADIUS=0.25,0", "--set", "MULTCA=0.5"},
       3,
       {"dravenkoltar-evolve: run 1 (RADIUS=0.25, MULTCA=0.5): stopped at t = 60 s by t=60\n",
        "dravenkoltar-evolve: run 2 (RADIUS=0, MULTCA=0.5): the model left its limits at t = 0 "
        "s: at the start: line 1, RADIUS: RADIUS = 0 cm: must be positive (the sphere's "
        "radius)\n"},
       true},
      {"every start outside: no row, the earlier file kept",
       {"--until", "t=60", "--set", "RADIUS=0,-1"},
       3,
       {"run 1 (RADIUS=0): the model left", "run 2 (RADIUS=-1): the model left"},
       false},
      // A value warning once; the warning that the melt is not well mixed for each run, its
      // value the run's.
      {"a warning once, naming the first run that gives it",
       {"--until", "t=1", "--set", "PH2=2", "--set", "TEMP=1990,2000"},
       0,
       {"dravenkoltar-evolve: warning: run 1 (PH2=2, TEMP=1990): line 10, PH2: PH2 = 2 bar: the "
        "hydrogen pressure exceeds the total pressure PTOTAL = 1 bar\n",
        "dravenkoltar-evolve: run 1 (PH2=2, TEMP=1990): warning: at t = 0 s beta Pe of Si is ",
        "\ndravenkoltar-evolve: run 1 (PH2=2, TEMP=1990): stopped at t = 1 s by t=1\n"
        "dravenkoltar-evolve: run 2 (PH2=2, TEMP=2000): warning: at t = 0 s beta Pe of Si is ",
        "\ndravenkoltar-evolve: run 2 (PH2=2, TEMP=2000): stopped at t = 1 s by t=1\n"},
       true},
      // A state outside the range of the flux laws: each run's own, under its name, though
      // the texts are the same.
      {"a warning of the flux laws' range for each run that gives it",
       {"--until", "t=1", "--set", "WTCAO=0.1", "--set", "PH2=1e-4,1e-5"},
       0,
       {"dravenkoltar-evolve: run 1 (WTCAO=0.1, PH2=1e-04): warning: at t = 0 s x_CaO is ",
        " (below 0.0045): outside the range of the flux laws: the Ca law's composition term "
        "x_CaO/0.452 is below 1/100 of its reference value, and the Ca flux is extrapolated\n",
        "dravenkoltar-evolve: run 1 (WTCAO=0.1, PH2=1e-04): stopped at t = 1 s by t=1\n",
        "dravenkoltar-evolve: run 2 (WTCAO=0.1, PH2=1e-05): warning: at t = 0 s x_CaO is ",
        " (below 0.0045): outside the range of the flux laws: the Ca law's composition term "
        "x_CaO/0.452 is below 1/100 of its reference value, and the Ca flux is extrapolated\n",
        "dravenkoltar-evolve: run 2 (WTCAO=0.1, PH2=1e-05): stopped at t = 1 s by t=1\n"},
       true},
      {"a stop that one run's path never reaches: status 2 before any run",
       {"--until", "T=1950", "--cooling", "100", "--set", "TEMP=2000,1900,1800"},
       2,
       {"dravenkoltar-evolve: run 2 (TEMP=1900): --until T=1950: the temperature path from 1900 "
        "K never reaches it\n"},
       false},
      {"a field that the path gives",
       {"--until", "t=60", "--path", "cooling.csv", "--set", "TEMP=1900,2000"},
       2,
       {"dravenkoltar-evolve: --set TEMP=... and a --path with a TEMP column cannot be combined"},
       false},
      {"one field twice",
       {"--until", "t=60", "--set", "TEMP=1900,2000", "--set", "TEMP=3"},
       2,
       {"dravenkoltar-evolve: input field 'TEMP' is given by more than one --set\n"},
       false},
      {"an unknown field",
       {"--until", "t=60", "--set", "PH3=1e-6"},
       2,
       {"unknown input field 'PH3' in --set 'PH3=1e-6'; did you mean PH2?"},
       false},
      {"a bad axis",
       {"--until", "t=60", "--set", "TEMP=lin:1900:2000:0"},
       2,
       {"the count N of 'lin:1900:2000:0' in --set 'TEMP=lin:1900:2000:0' must be at least 1"},
       false},
      {"--shard without runs",
       {"--until", "t=60", "--set", "TEMP=1900", "--shard", "1/2"},
       2,
       {"--shard splits a table of runs: give a --set in the axis form"},
       false},
      {"profiles of a table of runs",
       {"--until", "t=60", "--melt", "diffusion", "--profiles", "p.csv", "--set", "TEMP=1900,2000"},
       2,
       {"dravenkoltar-evolve: --profiles writes one trajectory's cells: not with --set's table of "
        "runs\n"},
       false},
      // 20 runs of 100002 rows (the start, the --at rows, the end) of 49 columns (RUN and
      // the trajectory's; RADIUS is one of them), some 19 bytes a value: 1.86 GB, told
      // before the runs, every start then outside the limits.
      {"a table of runs that its rows make large",
       {"--until", "Mg=0.05", "--at", "Mg=lin:0.9:0.1:100000", "--set", "RADIUS=lin:-1:0:20"},
       3,
       {"dravenkoltar-evolve: 20 runs of some 1e+05 rows each, an estimated 1.9 GB of output\n",
        "dravenkoltar-evolve: run 1 (RADIUS=-1): the model left its limits at t = 0 s"},
       false},
      {"--jobs 0", {"--until", "t=60", "--jobs", "0"}, 2, {"--jobs needs a whole number"}, false},
      {"--jobs twice",
       {"--until", "t=60", "--jobs", "2", "--jobs", "2"},
       2,
       {"option --jobs given twice"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Dir d;
    write_bytes(d.dir / "out.csv", "earlier\n");
    const Outcome r = run_program(d.dir, joined(c.args, {"--output", "out.csv"}));
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    std::size_t at = 0;
    for (const std::string& m : c.messages) {
      at = r.err.find(m, at);
      ASSERT_NE(at, std::string::npos) << m << "\nin:\n" << r.err;
    }
    EXPECT_EQ(read_bytes(d.dir / "out.csv") != "earlier\n", c.output_written);
    if (c.status == 2) {
      EXPECT_EQ(split_lines(r.err).size(), 1u) << r.err;
    }
  }
  // A table that cannot be written: status 1.
  if (fs::exists("/dev/full")) {
    Dir d;
    Launch full;
    full.stdout_device = "/dev/full";
    const Outcome r = run_program(d.dir, {"--until", "t=60", "--set", "TEMP=1900,2000"}, full);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot write standard output: No space left on device"),
              std::string::npos)
        << r.err;
  }
}

}  // namespace
