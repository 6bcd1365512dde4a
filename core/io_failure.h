// The one failure of a run: an input/output operation that did not succeed. It carries
// what the three-line report on standard error needs. It is caught where a run ends: in
// the program's run (app/program.cpp), which flushes the console and prints the report,
// and in the sweep, which turns a base file it cannot read into a message of its own.
#pragma once

#include <cstddef>
#include <string>

#include "core/error.h"

namespace dk {

// Unit numbers, printed only in the failure report.
inline constexpr int kUnitStdout = 6;
inline constexpr int kUnitInput = 11;
inline constexpr int kUnitReport = 12;
inline constexpr int kUnitAblate = 13;

// Messages of the input/output layer itself (as opposed to an operating-system error).
inline constexpr const char* kReadPastEnd = "Attempt to read past end of file";
inline constexpr const char* kIllegalCharacter = "Illegal character in numeric input";
inline constexpr const char* kFileTooLarge = "File too large (more than 64 MiB)";

// The most that a reader takes in of an input file (evap_input.dat, a base file, a path
// file): far above any real one, it stops an endless source such as /dev/zero.
inline constexpr std::size_t kInputFileLimit = std::size_t{64} << 20;

class IoFailure : public Error {
 public:
  // statement is "READ", "WRITE", "OPEN" or "CLOSE". system is true when message is the
  // operating system's text for its error code.
  IoFailure(const char* statement, int unit, std::string message, bool system)
      : Error(message), statement(statement), unit(unit), system(system) {}

  // Failure of the operating system: message is strerror(err).
  static IoFailure from_errno(const char* statement, int unit, int err);

  // The three lines for standard error, each "? " and a text, line feeds included.
  std::string report() const;

  const char* statement;
  int unit;
  bool system;
};

}  // namespace dk
