#include "core/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "core/io_failure.h"

namespace dk {

int write_all(int fd, const char* data, std::size_t size) noexcept {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

namespace {

// Closes the descriptor if the write fails, so no file stays open after a failure.
struct OpenFile {
  int fd;
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

void write_file(const char* name, int unit, std::string_view contents) {
  OpenFile file{::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0664)};
  if (file.fd < 0) throw IoFailure::from_errno("OPEN", unit, errno);
  if (const int err = write_all(file.fd, contents.data(), contents.size()); err != 0)
    throw IoFailure::from_errno("WRITE", unit, err);
  const int fd = file.fd;
  file.fd = -1;
  if (::close(fd) != 0) throw IoFailure::from_errno("CLOSE", unit, errno);
}

namespace {

// Where the file `name` is replaced: the file itself, or the file its link points to.
// Empty when it is to be written in place.
std::string replaced_path(const char* name, mode_t& mode) {
  struct stat st {};
  if (::stat(name, &st) != 0) {
    // No such file: a new one, unless `name` is a link that points nowhere (writing in
    // place creates the file it names, as it always has).
    struct stat link {};
    if (::lstat(name, &link) == 0) return {};
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0664 & ~mask;
    return name;
  }
  // A device, a FIFO or a directory: in place (the node itself is never replaced), and a
  // file that may not be written fails as it always has.
  if (!S_ISREG(st.st_mode) || ::access(name, W_OK) != 0) return {};
  mode = st.st_mode & 07777;
  char* target = ::realpath(name, nullptr);
  if (target == nullptr) return {};
  std::string path(target);
  std::free(target);
  return path;
}

}  // namespace

ResultFiles::~ResultFiles() {
  for (const Staged& s : staged_) ::unlink(s.temporary.c_str());
}

void ResultFiles::write(const char* name, int unit, std::string_view contents) {
  mode_t mode = 0;
  std::string target = replaced_path(name, mode);
  if (target.empty()) return write_file(name, unit, contents);
  std::string temporary = target + ".tmp-XXXXXX";
  OpenFile file{::mkstemp(temporary.data())};
  if (file.fd < 0) return write_file(name, unit, contents);
  staged_.push_back({temporary, std::move(target), unit});
  if (::fchmod(file.fd, mode) != 0) throw IoFailure::from_errno("OPEN", unit, errno);
  if (const int err = write_all(file.fd, contents.data(), contents.size()); err != 0)
    throw IoFailure::from_errno("WRITE", unit, err);
  const int fd = file.fd;
  file.fd = -1;
  if (::close(fd) != 0) throw IoFailure::from_errno("CLOSE", unit, errno);
}

void ResultFiles::commit() {
  while (!staged_.empty()) {
    const Staged& s = staged_.front();
    if (::rename(s.temporary.c_str(), s.target.c_str()) != 0)
      throw IoFailure::from_errno("OPEN", s.unit, errno);
    staged_.erase(staged_.begin());
  }
}

std::string link_target(std::string path) {
  for (int links = 0; links < 40; ++links) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size() - 1);
    if (n <= 0) break;
    const std::string t(target.data(), static_cast<std::size_t>(n));
    const std::size_t slash = path.rfind('/');
    path = t.starts_with('/') || slash == std::string::npos ? t : path.substr(0, slash + 1) + t;
  }
  return path;
}

}  // namespace dk
