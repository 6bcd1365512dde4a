// The console report: every console line is a "free-form line", a leading blank followed
// by text items and numbers with no separator, ended by one line feed.
//
// Model code and the sections of a run print through a Console*: the program passes the
// standard-output console, a bulk caller passes nullptr, and every print is written
//   if (console) console->line({...});
// so that a discarding caller pays one pointer test and builds nothing.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace dk {

// One item of a free-form line: a text, printed with all its characters, or a double.
struct ConsoleItem {
  ConsoleItem(const char* text) : text(text), is_text(true) {}
  ConsoleItem(std::string_view text) : text(text), is_text(true) {}
  ConsoleItem(double value) : value(value), is_text(false) {}

  std::string_view text;
  double value = 0.0;
  bool is_text;
};

class Console {
 public:
  virtual ~Console() = default;
  // Writes one free-form line.
  virtual void line(std::initializer_list<ConsoleItem> items) = 0;
  // Makes the lines so far reach their destination; a failure throws IoFailure.
  virtual void flush() {}
  // The same while a failure is being reported: errors are ignored.
  virtual void flush_quietly() noexcept {}
};

// Longest number form: prefix (2) + 16 digits + point + E + sign + 3 exponent digits = 24.
inline constexpr std::size_t kConsoleNumberMax = 24;

// The console number form of x, written to out (at least kConsoleNumberMax chars);
// returns the number of characters written.
//   prefix: two blanks, or a blank and "-" when the sign bit is set (negative zero too);
//   NaN / INF; zero and subnormals as 0.000000000000000;
//   fixed form with 15 significant digits when 0.1 <= y < 1e15 (y = |x| at 15 digits):
//     1 -> 1.00000000000000, 0.5 -> 0.500000000000000, 1e14 -> 100000000000000.
//   otherwise exponent form with 16 digits: 0.05 -> 5.000000000000000E-002.
std::size_t console_number(double x, char* out);
std::string console_number(double x);

// The whole free-form line for the items, line feed included.
std::string format_line(std::initializer_list<ConsoleItem> items);
void append_line(std::string& out, std::initializer_list<ConsoleItem> items);

// A console that appends its lines to a string (tests, and callers that print later).
class StringConsole final : public Console {
 public:
  void line(std::initializer_list<ConsoleItem> items) override { append_line(text, items); }
  std::string text;
};

}  // namespace dk
