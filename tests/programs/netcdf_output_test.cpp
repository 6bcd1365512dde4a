// The programs' --format netcdf tables when the file cannot be written: past the process's
// file-size limit, or out of space on a small file system. Each program ends by its own
// exit with status 1 (a WriteFailure), says which file failed and why in the system's
// words, leaves no temporary file, and leaves an older file of that name as it was.
#include <sys/mount.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

using dk::test::entries;
using dk::test::Launch;
using dk::test::Outcome;
using dk::test::read_bytes;
using dk::test::split_lines;
using dk::test::TempDir;
using dk::test::write_bytes;

const std::string kOlder = "an older table\n";

// A table whose file fails at `bytes`, at the stage the message names: "define" (the
// definitions and coordinates, written when NetCDF leaves define mode or closes the file
// for the chunks) or "write" (the rows).
struct FailedTable {
  const char* name;
  const char* program;
  std::vector<std::string> args;  // --output small/out.nc follows
  long long bytes;
  const char* stage;
};

std::vector<FailedTable> failed_tables() {
  const std::vector<std::string> grid = {
      "--set", "TEMP=lin:1500:2500:20000", "--set", "PH2=1e-4,1e-5", "--format", "netcdf"};
  std::vector<std::string> shard = {
      "--set", "TEMP=lin:1500:2500:20000", "--shard", "1/2", "--format", "netcdf"};
  std::vector<FailedTable> t = {
      // Its many variables' definitions alone are larger than 64 KiB.
      {"SweepGridDefinitions", DK_SWEEP_PROGRAM, grid, 64 << 10, "define"},
      // The grid's chunks, compressed on the sweep's threads and written straight into the
      // file by HDF5 (table/netcdf_chunks.h).
      {"SweepGridChunks", DK_SWEEP_PROGRAM, grid, 256 << 10, "write"},
      // A shard's cases along an unlimited dimension, written by NetCDF itself.
      {"SweepShardRows", DK_SWEEP_PROGRAM, shard, 256 << 10, "write"},
  };
#ifdef DK_EVOLVE_PROGRAM
  const std::vector<std::string> trajectory = {"--until", "Mg=0.5",   "--every",
                                               "1",       "--format", "netcdf"};
  std::vector<std::string> runs = trajectory;
  runs.insert(runs.end(), {"--set", "TEMP=lin:1900:2000:20"});
  t.insert(t.end(), {
                        {"EvolveDefinitions", DK_EVOLVE_PROGRAM, trajectory, 16 << 10, "define"},
                        {"EvolveRows", DK_EVOLVE_PROGRAM, trajectory, 64 << 10, "write"},
                        {"EvolveRunsRows", DK_EVOLVE_PROGRAM, runs, 64 << 10, "write"},
                        {"AblateRows",
                         DK_ABLATE_PROGRAM,
                         {"ablateinputMg.dat", "ablateinputMg25.dat", "--format", "netcdf"},
                         64 << 10,
                         "write"},
                    });
#endif
  return t;
}

std::string program_name(const std::string& program) {
  return fs::path(program).filename().string();
}

// A working directory with the example and the ablation files that dravenkoltar writes
// from it, and `small/`, where the table goes, holding an older table.
class NetcdfFailure : public ::testing::Test {
 protected:
  void SetUp() override {
    write_bytes(work_ / "evap_input.dat", dk::test::example_input());
    ASSERT_EQ(dk::test::run_in(DK_PROGRAM, {}, work_.path(), capture_.path()).status, 0);
    fs::create_directory(small());
  }
  fs::path small() const { return work_ / "small"; }

  Outcome run(const FailedTable& t, const Launch& launch) const {
    write_bytes(small() / "out.nc", kOlder);
    std::vector<std::string> args = t.args;
    args.insert(args.end(), {"--output", "small/out.nc"});
    return dk::test::run_in(t.program, args, work_.path(), capture_.path(), launch);
  }

  // Status 1, not a signal; the message last on standard error, naming the temporary
  // file (beside the older file, whose name is resolved) and the cause; HDF5 printed
  // nothing of its own; small/ holds the older table alone.
  void expect_failed(const FailedTable& t, const Outcome& o, const std::string& cause) const {
    EXPECT_EQ(o.status, 1) << o.err;
    const std::vector<std::string> lines = split_lines(o.err);
    ASSERT_FALSE(lines.empty());
    const std::string lead = program_name(t.program) + ": cannot " + t.stage +
                             " the NetCDF table '" + fs::canonical(small() / "out.nc").string() +
                             ".tmp-",
                      tail = "': " + cause;
    const std::string& last = lines.back();
    EXPECT_TRUE(last.starts_with(lead) && last.ends_with(tail) &&
                last.size() == lead.size() + 6 + tail.size())
        << last << "\nexpected: " << lead << "XXXXXX" << tail;
    EXPECT_EQ(o.err.find("HDF5"), std::string::npos) << o.err;
    EXPECT_EQ(entries(small()), std::set<std::string>{"out.nc"});
    EXPECT_EQ(read_bytes(small() / "out.nc"), kOlder);
  }

  TempDir work_, capture_;
};

TEST_F(NetcdfFailure, PastTheFileSizeLimit) {
  for (const FailedTable& t : failed_tables()) {
    SCOPED_TRACE(t.name);
    Launch launch;
    launch.file_size_limit = t.bytes;
    expect_failed(t, run(t, launch), std::strerror(EFBIG));
  }
}

// Wherever the limit cuts the file (seeded, from a few bytes to past the whole table), each
// program either completes, the older file replaced, or fails as above: never a signal,
// never a temporary file left.
TEST_F(NetcdfFailure, AtAnyFileSizeLimitCompleteOrRefused) {
  std::uint64_t state = 20270104;  // a fixed seed: the same limits every run
  auto next = [&state] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return state >> 33;
  };
  for (const FailedTable& t : failed_tables()) {
    SCOPED_TRACE(t.name);
    for (int k = 0; k < 2; ++k) {
      Launch launch;
      launch.file_size_limit = 1 + static_cast<long long>(next() % (8 * t.bytes));
      SCOPED_TRACE(launch.file_size_limit);
      const Outcome o = run(t, launch);
      ASSERT_TRUE(o.status == 0 || o.status == 1) << o.status << ": " << o.err;
      EXPECT_EQ(entries(small()), std::set<std::string>{"out.nc"});
      if (o.status == 1) {
        EXPECT_NE(o.err.find(std::strerror(EFBIG)), std::string::npos) << o.err;
        EXPECT_EQ(read_bytes(small() / "out.nc"), kOlder);
      } else {
        EXPECT_EQ(read_bytes(small() / "out.nc").substr(1, 3), "HDF");  // a NetCDF-4 file
      }
    }
  }
}

// A tmpfs of `bytes` on `dir` while it lives (mounting needs root).
class SmallFileSystem {
 public:
  SmallFileSystem(const fs::path& dir, long long bytes) : dir_(dir) {
    const std::string size = "size=" + std::to_string(bytes);
    if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, size.c_str()) != 0) error_ = std::strerror(errno);
  }
  ~SmallFileSystem() {
    if (error_.empty()) (void)::umount2(dir_.c_str(), MNT_DETACH);
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;
  const std::string& error() const { return error_; }  // empty once mounted

 private:
  fs::path dir_;
  std::string error_;
};

// small/ a file system of the case's size; skipped where no tmpfs can be mounted.
TEST_F(NetcdfFailure, OnAFullFileSystem) {
  for (const FailedTable& t : failed_tables()) {
    SCOPED_TRACE(t.name);
    const SmallFileSystem mounted(small(), t.bytes);
    if (!mounted.error().empty())
      GTEST_SKIP() << "cannot mount a tmpfs on " << small() << ": " << mounted.error();
    expect_failed(t, run(t, {}), std::strerror(ENOSPC));
  }
}

}  // namespace
