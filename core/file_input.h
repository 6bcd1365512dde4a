// Reading a whole file that a program was given, at most kInputFileLimit bytes of it (an
// input file is a few kilobytes; /dev/zero or a wrong name never ends).
#pragma once

#include <string>

namespace dk {

struct FileBytes {
  std::string bytes;
  int error = 0;           // the errno of a read that failed, else 0
  bool too_large = false;  // more than kInputFileLimit bytes (core/io_failure.h)
};

// Reads the open descriptor to its end, retrying on EINTR; does not close it.
FileBytes read_bounded(int fd);

}  // namespace dk
