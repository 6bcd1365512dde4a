#include "core/console.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "core/decimal_digits.h"

namespace dk {

std::size_t console_number(double x, char* out) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
  char* p = out;
  *p++ = ' ';
  *p++ = (bits >> 63) ? '-' : ' ';
  if (std::isnan(x) || std::isinf(x)) {
    const char* letters = std::isnan(x) ? "NaN" : "INF";
    for (int i = 0; i < 3; ++i) *p++ = letters[i];
    return static_cast<std::size_t>(p - out);
  }

  DecimalDigits g = decimal_digits(x);
  if (x == 0.0 || ((bits >> 52) & 0x7ff) == 0) {
    *p++ = '0';
    *p++ = '.';
    for (int i = 0; i < 15; ++i) *p++ = '0';
    return static_cast<std::size_t>(p - out);
  }

  DecimalDigits y = g;
  round_digits(y, 15);
  if (y.f >= 0 && y.f <= 15) {
    // Fixed form: y = 0.d1..d15 x 10^f has f integer digits.
    if (y.f == 0) *p++ = '0';
    for (int i = 0; i < y.f; ++i) *p++ = static_cast<char>('0' + y.d[i]);
    *p++ = '.';
    for (int i = y.f; i < 15; ++i) *p++ = static_cast<char>('0' + y.d[i]);
    return static_cast<std::size_t>(p - out);
  }

  // Exponent form, rounded afresh to 16 digits: d.ddddddddddddddd E+eee.
  round_digits(g, 16);
  const int e = g.f - 1;
  *p++ = static_cast<char>('0' + g.d[0]);
  *p++ = '.';
  for (int i = 1; i < 16; ++i) *p++ = static_cast<char>('0' + g.d[i]);
  *p++ = 'E';
  *p++ = e < 0 ? '-' : '+';
  const int ae = e < 0 ? -e : e;
  *p++ = static_cast<char>('0' + ae / 100);
  *p++ = static_cast<char>('0' + ae / 10 % 10);
  *p++ = static_cast<char>('0' + ae % 10);
  return static_cast<std::size_t>(p - out);
}

std::string console_number(double x) {
  char buf[kConsoleNumberMax];
  return std::string(buf, console_number(x, buf));
}

void append_line(std::string& out, std::initializer_list<ConsoleItem> items) {
  out.push_back(' ');
  for (const ConsoleItem& item : items) {
    if (item.is_text) {
      out.append(item.text);
    } else {
      char buf[kConsoleNumberMax];
      out.append(buf, console_number(item.value, buf));
    }
  }
  out.push_back('\n');
}

std::string format_line(std::initializer_list<ConsoleItem> items) {
  std::string s;
  append_line(s, items);
  return s;
}

}  // namespace dk
