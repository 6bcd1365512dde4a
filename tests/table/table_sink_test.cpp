// The table sinks (table/table_sink.h): an AtomicFileSink whose temporary file cannot be
// given its mode leaves nothing behind; a signal removes the temporary files of every sink
// still open, and only theirs.
#include "table/table_sink.h"

#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <optional>
#include <set>
#include <string>

#include "core/program_exit.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

// fchmod for the whole test program: the system call itself, or a failure with
// g_fchmod_error while a test sets it. (fchmod of a file one has just created fails only
// on file systems that refuse modes, so the failure is simulated here; the programs are
// linked on their own and call the system's.)
namespace {
int g_fchmod_error = 0;
}  // namespace
extern "C" int fchmod(int fd, mode_t mode) noexcept {
  if (g_fchmod_error != 0) {
    errno = g_fchmod_error;
    return -1;
  }
  return static_cast<int>(syscall(SYS_fchmod, fd, mode));
}

namespace {

using dk::test::read_bytes;
using dk::test::TempDir;
using dk::test::wait_for;
using dk::test::write_bytes;

using dk::table::AtomicFileSink;

// A temporary file whose mode cannot be set: the sink is never made, and neither its
// descriptor nor its file stay behind, nor the name that the interrupt handler would
// remove later.
TEST(SweepOutput, ATemporaryFileWhoseModeCannotBeSetIsRemoved) {
  TempDir dir;
  const auto open_descriptors = [] {
    return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{});
  };
  const auto before = open_descriptors();
  g_fchmod_error = EIO;
  std::string message;
  try {
    AtomicFileSink sink((dir / "table.csv").string());
    ADD_FAILURE() << "the sink was made";
  } catch (const dk::WriteFailure& e) {
    message = e.what();
  }
  g_fchmod_error = 0;
  // "cannot set the mode of 'TEMP': strerror"
  const std::string lead = "cannot set the mode of '",
                    tail = std::string("': ") + std::strerror(EIO);
  ASSERT_TRUE(message.starts_with(lead) && message.ends_with(tail)) << message;
  const std::string temp = message.substr(lead.size(), message.size() - lead.size() - tail.size());
  EXPECT_TRUE(temp.starts_with((dir / "table.csv.tmp-").string())) << temp;
  EXPECT_EQ(open_descriptors(), before);
  EXPECT_TRUE(fs::is_empty(dir.path()));

  // The interrupt handler no longer names the file: a file made under that name since
  // survives a SIGTERM (in a child, which the handler's default action then ends).
  write_bytes(temp, "someone else's file\n");
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    raise(SIGTERM);
    _exit(0);
  }
  EXPECT_EQ(wait_for(pid), -SIGTERM);
  EXPECT_EQ(read_bytes(temp), "someone else's file\n");
}

// Four sinks, one committed and one destroyed before the signal: the two still open lose
// their temporary files, the committed table stays under its name, and the process ends
// by the signal. In a child, which the signal ends.
TEST(OutputSignals, RemoveTheTemporaryFileOfEverySinkStillOpen) {
  for (const int sig : {SIGTERM, SIGPIPE}) {
    SCOPED_TRACE(strsignal(sig));
    // The sinks leave an ignored signal ignored.
    struct sigaction now {};
    ASSERT_EQ(sigaction(sig, nullptr, &now), 0);
    if (now.sa_handler == SIG_IGN) GTEST_SKIP() << "the tests were started with it ignored";
    TempDir dir;
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      AtomicFileSink first((dir / "first.csv").string());
      std::optional<AtomicFileSink> gone(std::in_place, (dir / "gone.csv").string());
      AtomicFileSink done((dir / "done.csv").string());
      AtomicFileSink last((dir / "last.csv").string());
      gone.reset();
      done.write("a complete table\n");
      done.commit();
      raise(sig);
      _exit(0);
    }
    EXPECT_EQ(wait_for(pid), -sig);
    EXPECT_EQ(dk::test::entries(dir.path()), std::set<std::string>{"done.csv"});
    EXPECT_EQ(read_bytes(dir / "done.csv"), "a complete table\n");
  }
}

}  // namespace
