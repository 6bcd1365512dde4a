// The program dravenkoltar-ablate: the chain from dravenkoltar's files, its table against
// the library's rows, its profiles, endings, statuses and messages.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "ablate/ablate.h"
#include "tests/support/test_support.h"

namespace {

using dk::test::read_bytes;
using dk::test::split_lines;
using dk::test::write_bytes;

using dk::test::Outcome;
using dk::test::TempDir;

Outcome ablate_program(const TempDir& dir, const std::vector<std::string>& args) {
  TempDir capture;
  return dk::test::run_in(DK_ABLATE_PROGRAM, args, dir.path(), capture.path());
}

// The library's table of the same files and options.
std::string library_table(const std::string& light, const std::string& heavy,
                          const dk::ablate::Options& o = {}) {
  using namespace dk::ablate;
  const AblateFile l = parse_ablate_file(light, "light");
  const AblateFile h = parse_ablate_file(heavy, "heavy");
  std::string table = header_line(kColumnCount);
  ablate(l, h, o, [&](const Row& row) { append_row(table, row, kColumnCount); });
  return table;
}

bool all_finite(const std::string& table) {
  const std::vector<std::string> lines = split_lines(table);
  for (std::size_t i = 1; i < lines.size(); ++i)
    for (const std::string& cell : dk::test::split_cells(lines[i])) {
      double x = 0;
      const auto [end, ec] = std::from_chars(cell.data(), cell.data() + cell.size(), x);
      if (ec != std::errc() || end != cell.data() + cell.size() || !std::isfinite(x)) return false;
    }
  return true;
}

// dravenkoltar on the example, then the model of its Mg pair.
TEST(AblateProgram, ReadsTheFilesThatDravenkoltarWrites) {
  TempDir dir;
  write_bytes(dir / "evap_input.dat", dk::test::example_input());
  TempDir capture;
  ASSERT_EQ(dk::test::run_in(DK_PROGRAM, {}, dir.path(), capture.path()).status, 0);
  const Outcome r =
      ablate_program(dir, {"ablateinputMg.dat", "ablateinputMg25.dat", "--output", "mg.csv"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "dravenkoltar-ablate: stopped at t = 236.7792 s by the file's finish time, "
            "3.94632 min\n");
  const std::string table = read_bytes(dir / "mg.csv");
  EXPECT_EQ(table, library_table(read_bytes(dir / "ablateinputMg.dat"),
                                 read_bytes(dir / "ablateinputMg25.dat")));
  const std::vector<std::string> lines = split_lines(table);
  ASSERT_EQ(lines.size(), 1002u);  // the header, t = 0, 999 intervals and the finish time
  EXPECT_EQ(lines[0], "TIME,TAU,RADIUS,PECLET,F,C_SURFACE,C_MEAN,F_HEAVY,DELTA_BULK,DELTA_SURFACE");
  EXPECT_EQ(lines[1], "0,0,0.25,0.21874715129817934,1,1,1,1,0,0");
  EXPECT_TRUE(all_finite(table));
  // Standard output holds the same table.
  EXPECT_EQ(ablate_program(dir, {"ablateinputMg.dat", "ablateinputMg25.dat"}).out, table);
}

TEST(AblateProgram, TheReferenceRunsPairsGiveFiniteRows) {
  for (const char* run : dk::test::kReferenceRuns)
    for (const auto& [light, heavy] : {std::pair{"ablateinputMg.dat", "ablateinputMg25.dat"},
                                       std::pair{"ablateinputSi.dat", "ablateinputSi29.dat"}}) {
      SCOPED_TRACE(std::string(run) + " " + light);
      TempDir dir;
      write_bytes(dir / light, dk::test::reference(run, light));
      write_bytes(dir / heavy, dk::test::reference(run, heavy));
      const Outcome r = ablate_program(dir, {light, heavy});
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(split_lines(r.out).size(), 1002u);
      EXPECT_TRUE(all_finite(r.out));
    }
}

TEST(AblateProgram, ProfilesHoldEachCellAndTheSurfaceAtEveryRow) {
  TempDir dir;
  write_bytes(dir / "l.dat", dk::test::reference("reference-h2", "ablateinputSi.dat"));
  write_bytes(dir / "h.dat", dk::test::reference("reference-h2", "ablateinputSi29.dat"));
  const Outcome r = ablate_program(
      dir, {"l.dat", "h.dat", "--cells", "10", "--until", "t=1", "--profiles", "p.csv"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> rows = split_lines(r.out);
  const std::vector<std::string> p = split_lines(read_bytes(dir / "p.csv"));
  ASSERT_EQ(rows.size(), 7u);  // the header, t = 0, four intervals of 0.2368 s, t = 1
  ASSERT_EQ(p.size(), 1 + 6 * 11u);
  EXPECT_EQ(p[0], "TIME,R,C,C_HEAVY");
  EXPECT_EQ(p[11], "0,0.25,1,1");  // the surface at the start
  // The last row's surface is the table's C_SURFACE.
  const std::vector<std::string> last = dk::test::split_cells(rows.back());
  const std::vector<std::string> surface = dk::test::split_cells(p.back());
  EXPECT_EQ(surface[0], "1");
  EXPECT_EQ(surface[1], last[2]);
  EXPECT_EQ(surface[2], last[5]);
}

TEST(AblateProgram, EndingsStatusesAndMessages) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::string err;  // the whole of standard error, or its start where it ends with '…'
    bool output;      // whether out.csv appears
  };
  const std::vector<Case> cases = {
      {"no file", {}, 2, "dravenkoltar-ablate: no ablation input file given (see --help)\n", false},
      {"three files",
       {"mg.dat", "mg25.dat", "si.dat"},
       2,
       "dravenkoltar-ablate: unexpected argument 'si.dat': at most two files, the light and the "
       "heavy tracer's (see --help)\n",
       false},
      {"missing file",
       {"none.dat"},
       2,
       "dravenkoltar-ablate: cannot open ablation input file 'none.dat': No such file or "
       "directory\n",
       false},
      {"an FeO-free melt's file",
       {"fe.dat", "--output", "out.csv"},
       2,
       "dravenkoltar-ablate: ablation input file 'fe.dat' line 5 (surface fractionation "
       "J/Jablate): '-NaN' is not a number: the melt holds none of this element (its flux and "
       "its content are both 0, and dravenkoltar writes their ratio as NaN), so there is "
       "nothing of it to follow\n",
       false},
      {"not a pair",
       {"mg.dat", "si.dat"},
       2,
       "dravenkoltar-ablate: ablation input file 'si.dat' line 1 (finish time in minutes) "
       "differs from ablation input file 'mg.dat''s: the two tracers of a pair share the sphere "
       "and its rows (lines 1, 3, 4 and 7)\n",
       false},
      {"cells",
       {"mg.dat", "--cells", "1"},
       2,
       "dravenkoltar-ablate: --cells needs a whole number from 2 to 100000, not '1'\n",
       false},
      {"stop",
       {"mg.dat", "--until", "r=1"},
       2,
       "dravenkoltar-ablate: --until r=1: the sphere starts at r = 0.25 cm\n",
       false},
      {"unknown option",
       {"mg.dat", "--cell", "10"},
       2,
       "dravenkoltar-ablate: unknown argument '--cell'; did you mean --cells? (see --help)\n",
       false},
      {"one output for both",
       {"mg.dat", "--output", "out.csv", "--profiles", "out.csv"},
       2,
       "dravenkoltar-ablate: --output and --profiles name the same file 'out.csv'\n",
       false},
      {"the radius limit",
       {"mg.dat", "--until", "t=1e9", "--output", "out.csv"},
       3,
       "dravenkoltar-ablate: the model left its limits at t = 23677.806296408544 s: the radius "
       "fell to 1e-06 of its start\n",
       true},
      {"a beta below 0.01",
       {"ca.dat", "--until", "t=1", "--output", "out.csv"},
       0,
       "dravenkoltar-ablate: warning: BETA 0.00489825 of the tracer is below 0.01: no steady "
       "surface layer forms; the tracer piles up at the surface\ndravenkoltar-ablate: stopped at "
       "t = 1 s by t=1\n",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    write_bytes(dir / "mg.dat", dk::test::reference("reference-h2", "ablateinputMg.dat"));
    write_bytes(dir / "mg25.dat", dk::test::reference("reference-h2", "ablateinputMg25.dat"));
    write_bytes(dir / "si.dat", dk::test::reference("cai-1476K", "ablateinputSi.dat"));
    write_bytes(dir / "ca.dat", dk::test::reference("reference-h2", "ablateinputCa.dat"));
    write_bytes(dir / "fe.dat", dk::test::reference("nofe-nona-1912K", "ablateinputFe.dat"));
    const Outcome r = ablate_program(dir, c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(std::filesystem::exists(dir / "out.csv"), c.output);
    if (c.status == 2) {
      EXPECT_EQ(r.out, "");
    }
  }
}

TEST(AblateProgram, ListsItsColumns) {
  TempDir dir;
  const Outcome r = ablate_program(dir, {"--columns"});
  EXPECT_EQ(r.status, 0);
  const std::vector<std::string> lines = split_lines(r.out);
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[0], "TIME           s       time since the start");
  EXPECT_EQ(lines[8],
            "DELTA_BULK     permil  1000 (F_HEAVY/F - 1): the sphere's heavy/light ratio");
}

}  // namespace
