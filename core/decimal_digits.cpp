#include "core/decimal_digits.h"

#include <bit>
#include <charconv>
#include <cstdint>

namespace dk {

DecimalDigits decimal_digits(double x) {
  DecimalDigits g;
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
  const int e = static_cast<int>((bits >> 52) & 0x7ff);
  if (x == 0.0 || e == 0) return g;  // zero, and subnormals treated as zero

  // q estimates the decimal exponent: 19728/65536 ~ log10(2), 20181744 = 1023*19728.
  // The right shift of a negative number floors, which is what is wanted here.
  const std::int64_t q64 = (static_cast<std::int64_t>(e) * 19728 - 20181744) >> 16;
  const int q = static_cast<int>(q64);

  // P = 10^|q| by binary powering, each step an ordinary rounded double operation.
  double p = 1.0;
  double base = 10.0;
  for (unsigned m = static_cast<unsigned>(q < 0 ? -q : q); m != 0; m >>= 1) {
    if (m & 1u) p *= base;
    base *= base;
  }
  double a = x < 0 ? -x : x;
  if (q > 0) a = a / p;
  if (q < 0) a = a * p;

  if (a >= 10.0) {
    a = a / 10.0;
    g.f = q + 2;
  } else if (a < 1.0) {  // only just above 2^-877 and 2^-681, where q is one too large
    a = a * 10.0;
    g.f = q;
  } else {
    g.f = q + 1;
  }

  // Exact expansion of a in [1, 10): a = m * 2^-s with a 53-bit integer m, s in 49..52.
  const std::uint64_t abits = std::bit_cast<std::uint64_t>(a);
  const int ae = static_cast<int>((abits >> 52) & 0x7ff);
  const std::uint64_t mant = (abits & 0xfffffffffffffULL) | (1ULL << 52);
  const int s = 1075 - ae;  // a = mant * 2^(ae - 1075)
  const std::uint64_t mask = (1ULL << s) - 1;
  g.d[0] = static_cast<unsigned char>(mant >> s);
  std::uint64_t rem = mant & mask;
  for (int i = 1; i < 17; ++i) {
    rem *= 10;  // rem < 2^52, so rem * 10 < 2^56 fits
    g.d[i] = static_cast<unsigned char>(rem >> s);
    rem &= mask;
  }
  return g;
}

void round_digits(DecimalDigits& g, int n) {
  int decide = n + 1;  // 1-based position of the deciding digit
  if (decide < 1) return;
  if (decide > 17) decide = 17;
  const int kept = decide - 1;
  if (g.d[decide - 1] >= 5) {
    g.d[decide - 1] = 0;
    int i = kept - 1;
    while (i >= 0 && g.d[i] == 9) {
      g.d[i] = 0;
      --i;
    }
    if (i >= 0) {
      ++g.d[i];
    } else {  // the carry passed d1: all kept digits were 9 (or none were kept)
      g.d[0] = 1;
      for (int j = 1; j < kept; ++j) g.d[j] = 0;
      ++g.f;
    }
  }
  if (decide == 17) g.d[16] = 0;
}

std::string shortest_text(double x) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, x);
  return std::string(buf, r.ptr);
}

}  // namespace dk
