#include "app/stdout_console.h"

#include <unistd.h>
#include <cerrno>

#include "core/io_failure.h"
#include "core/output_file.h"

namespace dk {

StdoutConsole::StdoutConsole() : line_buffered_(::isatty(1) == 1) { buffer_.reserve(8192); }

void StdoutConsole::line(std::initializer_list<ConsoleItem> items) {
  append_line(buffer_, items);
  if (line_buffered_ || buffer_.size() >= 65536) flush();
}

void StdoutConsole::flush() {
  if (buffer_.empty()) return;
  const int err = write_all(1, buffer_.data(), buffer_.size());
  buffer_.clear();
  if (err != 0) throw IoFailure::from_errno("WRITE", kUnitStdout, err);
}

void StdoutConsole::flush_quietly() noexcept {
  if (!buffer_.empty()) (void)write_all(1, buffer_.data(), buffer_.size());
  buffer_.clear();
}

}  // namespace dk
