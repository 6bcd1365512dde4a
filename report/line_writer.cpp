#include "report/line_writer.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "core/decimal_digits.h"

namespace dk {
namespace {

void fill(char* out, int n, char c) {
  for (int i = 0; i < n; ++i) out[i] = c;
}

char digit(const DecimalDigits& g, int k) {  // d_k, 1-based
  return static_cast<char>('0' + (k >= 1 && k <= 20 ? g.d[k - 1] : 0));
}

// NaN or INF: true when x is one of them and the field has been written.
bool edit_special(double x, int w, char* out) {
  if (!std::isnan(x) && !std::isinf(x)) return false;
  const bool negative = std::signbit(x);
  const int need = negative ? 4 : 3;
  if (w < need) {
    fill(out, w, '*');
    return true;
  }
  fill(out, w - need, ' ');
  char* p = out + (w - need);
  if (negative) *p++ = '-';
  const char* letters = std::isnan(x) ? "NaN" : "INF";
  p[0] = letters[0];
  p[1] = letters[1];
  p[2] = letters[2];
  return true;
}

bool sign_of(double x) {
  // Negative zero is treated as positive zero before anything else.
  return std::bit_cast<std::uint64_t>(x) >> 63 && x != 0.0;
}

}  // namespace

void edit_e(double x, int w, int d, int k, char* out) {
  if (edit_special(x, w, out)) return;
  const bool negative = sign_of(x);
  if (x == 0.0) k = 0;
  const int wp = negative ? w - 1 : w;

  DecimalDigits g = decimal_digits(x);
  round_digits(g, k + d);
  const int p = g.f - k;

  int r = wp - (d + 5);
  if (r < 0 || (r == 0 && k == 1)) {
    fill(out, w, '*');
    return;
  }
  bool lead_zero = false;
  if (r > 0) {
    lead_zero = k == 0;
    --r;
  }
  char* q = out;
  fill(q, r, ' ');
  q += r;
  if (negative) *q++ = '-';
  if (k == 0) {
    if (lead_zero) *q++ = '0';
    *q++ = '.';
    for (int i = 1; i <= d; ++i) *q++ = digit(g, i);
  } else {
    *q++ = digit(g, 1);
    *q++ = '.';
    for (int i = 2; i <= d + 1; ++i) *q++ = digit(g, i);
  }
  const int ap = p < 0 ? -p : p;
  if (ap < 100) {
    *q++ = 'E';
    *q++ = p < 0 ? '-' : '+';
    *q++ = static_cast<char>('0' + ap / 10);
    *q++ = static_cast<char>('0' + ap % 10);
  } else {
    *q++ = p < 0 ? '-' : '+';
    *q++ = static_cast<char>('0' + ap / 100);
    *q++ = static_cast<char>('0' + ap / 10 % 10);
    *q++ = static_cast<char>('0' + ap % 10);
  }
}

void edit_f(double x, int w, int d, char* out) {
  if (edit_special(x, w, out)) return;
  const bool negative = sign_of(x);
  const int wp = negative ? w - 1 : w;
  const int r = wp - 1 - d;  // positions for the integer part

  DecimalDigits g = decimal_digits(x);
  round_digits(g, d + g.f);
  const int f = g.f;

  if (x != 0.0 && f <= 0 && d + f <= 0) {  // rounds to zero: unsigned zero
    const int lead = r > 0 ? w - 2 - d : w - 1 - d;
    fill(out, lead, ' ');
    char* q = out + lead;
    if (r > 0) *q++ = '0';
    *q++ = '.';
    fill(q, d, '0');
    return;
  }
  char* q = out;
  if (f <= 0) {
    if (r < 0) {
      fill(out, w, '*');
      return;
    }
    if (r > 0) {
      fill(q, r - 1, ' ');
      q += r - 1;
    }
    if (negative) *q++ = '-';
    if (r > 0) *q++ = '0';
    *q++ = '.';
    for (int i = 0; i < -f; ++i) *q++ = '0';
    for (int i = 1; i <= d + f; ++i) *q++ = digit(g, i);
    return;
  }
  if (r - f < 0) {
    fill(out, w, '*');
    return;
  }
  fill(q, r - f, ' ');
  q += r - f;
  if (negative) *q++ = '-';
  for (int i = 1; i <= f; ++i) *q++ = digit(g, i);
  *q++ = '.';
  for (int i = f + 1; i <= f + d; ++i) *q++ = digit(g, i);
}

void edit_i(long long v, int w, char* out) {
  char digits[24];
  int n = 0;
  unsigned long long m =
      v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
  do {
    digits[n++] = static_cast<char>('0' + m % 10);
    m /= 10;
  } while (m != 0);
  if (v < 0) digits[n++] = '-';
  if (n > w) {
    fill(out, w, '*');
    return;
  }
  fill(out, w - n, ' ');
  for (int i = 0; i < n; ++i) out[w - 1 - i] = digits[i];
}

std::string edit_f(double x, int w, int d) {
  std::string s(static_cast<std::size_t>(w), ' ');
  edit_f(x, w, d, s.data());
  return s;
}
std::string edit_e(double x, int w, int d, int scale) {
  std::string s(static_cast<std::size_t>(w), ' ');
  edit_e(x, w, d, scale, s.data());
  return s;
}
std::string edit_i(long long v, int w) {
  std::string s(static_cast<std::size_t>(w), ' ');
  edit_i(v, w, s.data());
  return s;
}

void LineWriter::f(double x, int w, int d) {
  const std::size_t at = out_.size();
  out_.append(static_cast<std::size_t>(w), ' ');
  edit_f(x, w, d, out_.data() + at);
}

void LineWriter::e(double x, int w, int d) {
  const std::size_t at = out_.size();
  out_.append(static_cast<std::size_t>(w), ' ');
  edit_e(x, w, d, scale_, out_.data() + at);
}

void LineWriter::i(long long v, int w) {
  const std::size_t at = out_.size();
  out_.append(static_cast<std::size_t>(w), ' ');
  edit_i(v, w, out_.data() + at);
}

}  // namespace dk
