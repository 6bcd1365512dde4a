#include "table/table_sink.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/command_line.h"
#include "core/error.h"
#include "core/output_file.h"
#include "core/program_exit.h"

namespace dk::table {
void TableSink::write_values(const double*, std::size_t, std::size_t) {
  throw InternalFault("this table sink takes text, not values");
}

void FdSink::write(std::string_view bytes) {
  if (const int err = write_all(fd_, bytes.data(), bytes.size()); err != 0)
    throw WriteFailure("cannot write " + name_ + ": " + std::strerror(err));
}

namespace {

// The temporary files of the process's open sinks (--output, --profiles: as many as a
// run has), for the handler of the signals that end a run, which removes them all before
// the signal ends the process with its own status. A table of fixed size, as a handler may
// neither allocate nor lock: a sink claims a free slot (an atomic exchange of its state),
// writes its name there, then marks it named; the handler unlinks the named slots' files
// and reads nothing else. Only async-signal-safe calls are made there: unlink, sigaction,
// raise. 32 slots: far above the two files a run writes at most.
constexpr int kSlotFree = 0, kSlotClaimed = 1, kSlotNamed = 2;
struct TempSlot {
  std::atomic<int> state{kSlotFree};
  char path[PATH_MAX + 32];
};
static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the states");
TempSlot g_temps[32];
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

extern "C" void remove_temps_and_die(int sig) {
  for (TempSlot& slot : g_temps)
    if (slot.state.load(std::memory_order_acquire) == kSlotNamed) ::unlink(slot.path);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  ::raise(sig);  // blocked until the handler returns, then the default action
}

// Once per process, for each signal whose action is still the default: one that the
// process was started with ignored stays ignored (nohup's SIGHUP, SIGINT of a job that a
// script started in the background, SIGPIPE for a parent that wants EPIPE instead), and a
// handler of the program's own stays its own.
void install_cleanup_handlers() {
  static const bool installed = [] {
    struct sigaction sa {};
    sa.sa_handler = remove_temps_and_die;
    sigemptyset(&sa.sa_mask);
    for (int sig : kCleanupSignals) sigaddset(&sa.sa_mask, sig);  // one handler at a time
    for (int sig : kCleanupSignals) {
      struct sigaction old {};
      if (::sigaction(sig, nullptr, &old) == 0 && (old.sa_flags & SA_SIGINFO) == 0 &&
          old.sa_handler == SIG_DFL)
        ::sigaction(sig, &sa, nullptr);
    }
    return true;
  }();
  (void)installed;
}

// The cleanup signals blocked on the calling thread while it lives: between the creation
// of a temporary file and its slot's naming, a signal on this thread waits, and is handled
// once the file can be removed. (The programs make their sinks before they start other
// threads, so no other thread can take the signal meanwhile.)
class CleanupSignalsBlocked {
 public:
  CleanupSignalsBlocked() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kCleanupSignals) sigaddset(&set, sig);
    ::pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~CleanupSignalsBlocked() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  CleanupSignalsBlocked(const CleanupSignalsBlocked&) = delete;
  CleanupSignalsBlocked& operator=(const CleanupSignalsBlocked&) = delete;

 private:
  sigset_t old_;
};

int claim_slot() {
  for (int i = 0; i < static_cast<int>(std::size(g_temps)); ++i) {
    int expected = kSlotFree;
    if (g_temps[i].state.compare_exchange_strong(expected, kSlotClaimed)) return i;
  }
  throw WriteFailure("more than " + std::to_string(std::size(g_temps)) +
                     " temporary files open at once");
}

void name_slot(int slot, const std::string& path) {
  std::memcpy(g_temps[slot].path, path.c_str(), path.size() + 1);
  g_temps[slot].state.store(kSlotNamed, std::memory_order_release);
}

void free_slot(int& slot) {
  if (slot >= 0) g_temps[slot].state.store(kSlotFree, std::memory_order_release);
  slot = -1;
}

std::string io_text(const std::string& what, const std::string& path, int err) {
  return "cannot " + what + " '" + message_text(path) + "': " + std::strerror(err);
}

}  // namespace

AtomicFileSink::AtomicFileSink(std::string path) : path_(std::move(path)) {
  // A directory cannot take the table's name at the end; say so before the first case.
  struct stat st {};
  if (path_.empty()) throw WriteFailure("cannot write the table to '': no file name");
  if (path_.back() == '/' || (::stat(path_.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
    throw WriteFailure("cannot write the table to '" + message_text(path_) +
                       "': it names a directory, not a file");
  if (::stat(path_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    // A device or a pipe (/dev/null, a FIFO that another program reads): renaming a file
    // onto it would replace the node itself (as root, /dev/null for the whole machine).
    // The table is written to it as it comes; there is nothing to make complete or remove.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd_ < 0) throw WriteFailure(io_text("open", path_, errno));
    direct_ = true;
    return;
  }
  // A symbolic link to a file: the table replaces the file it points to, and the link
  // stays a link; a link to a file still to be made, the file it would point to.
  if (char* target = ::realpath(path_.c_str(), nullptr); target != nullptr) {
    path_ = target;
    std::free(target);
  } else {
    path_ = link_target(path_);
  }
  // Beside the final name, so that the rename stays within one file system.
  temp_ = path_ + ".tmp-XXXXXX";
  if (temp_.size() >= sizeof g_temps[0].path)
    throw WriteFailure("output path too long: " + message_text(path_));
  install_cleanup_handlers();
  slot_ = claim_slot();
  std::vector<char> name(temp_.begin(), temp_.end());
  name.push_back('\0');
  int err = 0;
  {
    CleanupSignalsBlocked blocked;
    fd_ = ::mkstemp(name.data());
    if (fd_ >= 0)
      name_slot(slot_, name.data());
    else
      err = errno;
  }
  if (fd_ < 0) {
    free_slot(slot_);
    throw WriteFailure(io_text("create a temporary file for", path_, err));
  }
  temp_ = name.data();
  // mkstemp gives 0600; the table is an ordinary result file, 0664 before the umask.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (::fchmod(fd_, 0664 & ~mask) != 0) {
    // No sink, so no destructor: the file and its descriptor go here, and the interrupt
    // handler forgets the name.
    const int err = errno;
    ::close(fd_);
    fd_ = -1;
    ::unlink(temp_.c_str());
    free_slot(slot_);
    throw WriteFailure(io_text("set the mode of", temp_, err));
  }
}

AtomicFileSink::~AtomicFileSink() {
  if (fd_ >= 0) ::close(fd_);
  if (direct_) return;
  // The file goes before its slot: a signal in between finds a name already removed.
  if (!committed_) ::unlink(temp_.c_str());
  free_slot(slot_);
}

void AtomicFileSink::write(std::string_view bytes) {
  if (const int err = write_all(fd_, bytes.data(), bytes.size()); err != 0)
    // A device or pipe is written in place and has no temporary file to name.
    throw WriteFailure(io_text("write", direct_ ? path_ : temp_, err));
}

void AtomicFileSink::commit() {
  if (direct_) {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) throw WriteFailure(io_text("close", path_, errno));
    committed_ = true;
    return;
  }
  // On disk before it gets its name, so that a crash never shows a short table there.
  if (::fsync(fd_) != 0 && errno != EINVAL) throw WriteFailure(io_text("write", temp_, errno));
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) throw WriteFailure(io_text("close", temp_, errno));
  if (::rename(temp_.c_str(), path_.c_str()) != 0)
    throw WriteFailure("cannot rename '" + message_text(temp_) + "' to '" + message_text(path_) +
                       "': " + std::strerror(errno));
  committed_ = true;
  free_slot(slot_);
}

}  // namespace dk::table
