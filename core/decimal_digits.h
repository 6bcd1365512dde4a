// Decimal digits of a double, as written by every number in this program's output.
//
// The value is scaled into [1, 10) by a power of ten computed in double precision
// (binary powering, so the scaling itself rounds), and the exact binary expansion of
// that scaled double is truncated to 17 digits. Rounding to n digits then looks at
// digit n+1 of that string and resolves ties away from zero. Because the rounding is of
// the scaled double and not of the exact value, 0.15 (stored as 0.1499999...) becomes
// 1.5 exactly after scaling and is written 0.2 with one decimal; 0.25 is written 0.3.
// No library conversion reproduces this last-digit behaviour, hence this routine.
#pragma once

#include <array>
#include <string>

namespace dk {

struct DecimalDigits {
  // d[0] .. d[16] are d1 .. d17; d[17] .. d[19] are always 0. Each holds 0..9.
  std::array<unsigned char, 20> d{};
  // The value is close to 0.d1d2d3... x 10^f.
  int f = 0;
};

// The 17-digit truncated expansion of |x| and its decimal exponent f: the scaling into
// [1, 10) and the exact expansion of the scaled double described above.
// Zero and subnormal values give twenty zeros and f = 0. x must be finite.
DecimalDigits decimal_digits(double x);

// Rounds the expansion to n kept digits in place (ties away from zero, deciding digit never
// beyond digit 17, which is cleared when it decided). A carry out of d1 raises f by 1.
void round_digits(DecimalDigits& g, int n);

// The shortest text that reads back to the same double (std::to_chars): 2000, 1e-04,
// 0.30000000000000004, inf, nan. For messages and tables, never for the result files.
std::string shortest_text(double x);

}  // namespace dk
