#include "table/table_sink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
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

// The temporary file of the running --output sink, for the signal handler. Only
// async-signal-safe calls are made there: unlink, sigaction, raise.
char g_temp_path[PATH_MAX + 32];
volatile std::sig_atomic_t g_temp_set = 0;

extern "C" void remove_temp_and_die(int sig) {
  if (g_temp_set) ::unlink(g_temp_path);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  ::raise(sig);
}

void install_cleanup_handlers() {
  struct sigaction sa {};
  sa.sa_handler = remove_temp_and_die;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &sa, nullptr);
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
  // stays a link.
  if (char* target = ::realpath(path_.c_str(), nullptr); target != nullptr) {
    path_ = target;
    std::free(target);
  }
  // Beside the final name, so that the rename stays within one file system.
  temp_ = path_ + ".tmp-XXXXXX";
  if (temp_.size() >= sizeof g_temp_path)
    throw WriteFailure("output path too long: " + message_text(path_));
  std::vector<char> name(temp_.begin(), temp_.end());
  name.push_back('\0');
  fd_ = ::mkstemp(name.data());
  if (fd_ < 0) throw WriteFailure(io_text("create a temporary file for", path_, errno));
  temp_ = name.data();
  std::memcpy(g_temp_path, temp_.c_str(), temp_.size() + 1);
  g_temp_set = 1;
  install_cleanup_handlers();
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
    g_temp_set = 0;
    throw WriteFailure(io_text("set the mode of", temp_, err));
  }
}

AtomicFileSink::~AtomicFileSink() {
  if (fd_ >= 0) ::close(fd_);
  if (direct_) return;
  if (!committed_) ::unlink(temp_.c_str());
  g_temp_set = 0;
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
  g_temp_set = 0;
}

}  // namespace dk::table
