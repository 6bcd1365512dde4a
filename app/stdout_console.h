// The program's console: free-form lines on standard output (file descriptor 1).
//
// Lines are collected in memory and written with write(2) when flush() is called (the
// driver flushes before it opens the first result file, at every ending, and after each
// line when standard output is a terminal). A write that fails, such as standard output
// redirected to /dev/full, raises the WRITE failure on unit 6: it is never lost in a
// buffer that nobody checks.
#pragma once

#include <string>

#include "core/console.h"

namespace dk {

class StdoutConsole final : public Console {
 public:
  StdoutConsole();
  void line(std::initializer_list<ConsoleItem> items) override;
  // Writes out what is buffered; throws IoFailure(WRITE, 6) on failure.
  void flush() override;
  // Writes out what is buffered, ignoring failures (used while reporting a failure).
  void flush_quietly() noexcept override;

 private:
  std::string buffer_;
  bool line_buffered_;
};

}  // namespace dk
