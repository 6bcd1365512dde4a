// A run ended by SIGINT, SIGTERM, SIGHUP or SIGPIPE leaves none of its temporary files,
// however many outputs it writes (--output and --profiles), and ends by the signal: the
// programs' tables appear only when complete (table/table_sink.h).
#include <sys/types.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

using dk::test::entries;
using dk::test::TempDir;
using dk::test::write_bytes;

const std::string kOlder = "an older table\n";

// A run far from done when the signal comes, and the outputs it writes.
struct LongRun {
  const char* name;
  const char* program;
  std::vector<std::string> args;
  std::vector<std::string> outputs;
};

std::vector<LongRun> long_runs() {
  std::vector<LongRun> runs = {
      // Ten million cases.
      {"Sweep",
       DK_SWEEP_PROGRAM,
       {"--set", "TEMP=lin:1500:2500:10000000", "--jobs", "2", "--output", "table.csv"},
       {"table.csv"}},
  };
#ifdef DK_EVOLVE_PROGRAM
  runs.push_back({"EvolveTableAndProfiles",
                  DK_EVOLVE_PROGRAM,
                  {"--until", "Mg=0.01", "--every", "1", "--melt", "diffusion", "--cells", "2000",
                   "--profiles", "p.csv", "--output", "o.csv"},
                  {"o.csv", "p.csv"}});
  // The Mg pair of the example with one report interval for the whole run (a.dat, b.dat):
  // 100000 cells at a tight tolerance take seconds, and write two profiles.
  const std::vector<std::string> ablate = {"a.dat",  "b.dat",  "--cells",
                                           "100000", "--rtol", "1e-12"};
  std::vector<std::string> csv = ablate, netcdf = ablate;
  csv.insert(csv.end(), {"--output", "sig.csv", "--profiles", "sigp.csv"});
  runs.push_back({"AblateTableAndProfiles", DK_ABLATE_PROGRAM, csv, {"sig.csv", "sigp.csv"}});
#ifdef DK_HAVE_NETCDF
  netcdf.insert(netcdf.end(),
                {"--format", "netcdf", "--output", "sig.nc", "--profiles", "sigp.csv"});
  runs.push_back({"AblateNetcdfAndProfiles", DK_ABLATE_PROGRAM, netcdf, {"sig.nc", "sigp.csv"}});
#endif
#endif
  return runs;
}

// Whether each output has its temporary file (OUTPUT.tmp-XXXXXX) in `dir`.
bool all_started(const fs::path& dir, const std::vector<std::string>& outputs) {
  const std::set<std::string> names = entries(dir);
  for (const std::string& o : outputs) {
    bool found = false;
    for (const std::string& n : names) found = found || n.starts_with(o + ".tmp-");
    if (!found) return false;
  }
  return true;
}

// The example, the ablation pair made from dravenkoltar's files of it, and an older table
// under each output's name.
void prepare(const TempDir& work, const LongRun& run) {
  write_bytes(work / "evap_input.dat", dk::test::example_input());
  TempDir capture;
  ASSERT_EQ(dk::test::run_in(DK_PROGRAM, {}, work.path(), capture.path()).status, 0);
  for (const auto& [from, to] :
       {std::pair{"ablateinputMg.dat", "a.dat"}, std::pair{"ablateinputMg25.dat", "b.dat"}})
    write_bytes(work / to,
                dk::test::with_fields(dk::test::read_bytes(work / from), {{7, "    500000"}}));
  for (const std::string& o : run.outputs) write_bytes(work / o, kOlder);
}

TEST(OutputSignals, EveryTemporaryFileGoesAndTheStatusIsTheSignals) {
  for (const LongRun& run : long_runs())
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
      SCOPED_TRACE(std::string(run.name) + " " + strsignal(sig));
      TempDir work, capture;
      prepare(work, run);
      const std::set<std::string> before = entries(work.path());
      const pid_t pid =
          dk::test::spawn(run.program, run.args, work.path(), capture / "out", capture / "err");
      // Until every temporary file exists: a bound for a run that never starts its
      // outputs, not a measure of anything.
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
      while (!all_started(work.path(), run.outputs) && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      const bool started = all_started(work.path(), run.outputs);
      EXPECT_TRUE(started) << "the temporary files never appeared";
      ASSERT_EQ(kill(pid, started ? sig : SIGKILL), 0);
      EXPECT_EQ(dk::test::wait_for(pid), -sig) << dk::test::read_bytes(capture / "err");
      EXPECT_EQ(entries(work.path()), before);
      for (const std::string& o : run.outputs) EXPECT_EQ(dk::test::read_bytes(work / o), kOlder);
    }
}

}  // namespace
