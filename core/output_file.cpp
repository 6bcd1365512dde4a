#include "core/output_file.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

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

}  // namespace dk
