#include "core/file_input.h"

#include <unistd.h>
#include <cerrno>

#include "core/io_failure.h"

namespace dk {

FileBytes read_bounded(int fd) {
  FileBytes file;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      file.error = errno;
      return file;
    }
    if (n == 0) return file;
    if (file.bytes.size() + static_cast<std::size_t>(n) > kInputFileLimit) {
      file.too_large = true;
      return file;
    }
    file.bytes.append(buf, static_cast<std::size_t>(n));
  }
}

}  // namespace dk
