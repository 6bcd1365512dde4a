// libFuzzer target: the console number form and the F, E and I fields of the result files
// on arbitrary 64-bit patterns.
//
// For each field shape the program writes (F10.3, F8.4, F9.5, E13.4 at scale 0 and 1,
// E13.5 at scale 1, I6), and a few narrower and wider ones, the field must be exactly its
// width, hold only the characters its form allows, and be one of:
//   - w asterisks, only where the value cannot fit;
//   - NaN or INF, right-justified, with "-" when the sign bit is set, only for those values;
//   - a number whose value read back lies within half a unit of its last written digit
//     of the value.
// The digits are those of |x| scaled by a power of ten in double precision and then
// rounded, so the value read back can be off by the error of that scaling as well: the
// power 10^q is built by at most nine squarings and nine products, each rounded, and the
// scaling itself rounds once more, in all well under 64 units of 2^-53 relative to |x|.
// The check allows half a unit plus 64 * 2^-53 * |x|. For the at most seven digits of the
// result fields that slack is far below a unit, so a digit rounded the wrong way (off by
// one in the last place) is caught except within that distance of an exact tie.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "core/console.h"
#include "report/line_writer.h"

namespace {

using Real = long double;  // the check's own arithmetic, wider than the values checked

constexpr Real kScalingSlack = 64.0L / 9007199254740992.0L;  // 64 * 2^-53

double g_value;  // the value being checked, for the report

[[noreturn]] void fail(const char* kind, const std::string& field, const char* what) {
  std::fprintf(stderr, "number fields fuzzer: %s of %a (%.17g) as [%s]: %s\n", kind, g_value,
               g_value, field.c_str(), what);
  std::abort();
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

Real pow10(int n) { return std::pow(10.0L, static_cast<Real>(n)); }

Real read_back(const std::string& text) { return std::strtold(text.c_str(), nullptr); }

// |read back - x| within half a unit of the last digit (unit = 10^unit_exp), plus the
// scaling slack.
bool within_half_unit(Real back, double x, int unit_exp) {
  const Real ax = std::fabs(static_cast<Real>(x));
  return std::fabs(back - static_cast<Real>(x)) <= 0.5L * pow10(unit_exp) + kScalingSlack * ax;
}

// NaN and INF: w - 3 blanks and the letters, or w - 4 blanks, "-" and the letters; w
// asterisks when that does not fit.
void check_special(double x, const std::string& s, int w, const char* kind) {
  const char* letters = std::isnan(x) ? "NaN" : "INF";
  const bool neg = std::signbit(x);
  const int need = neg ? 4 : 3;
  std::string want;
  if (w < need) {
    want.assign(static_cast<std::size_t>(w), '*');
  } else {
    want.assign(static_cast<std::size_t>(w - need), ' ');
    if (neg) want += '-';
    want += letters;
  }
  if (s != want) fail(kind, s, "NaN or INF in the wrong form");
}

bool all_asterisks(const std::string& s) { return s.find_first_not_of('*') == std::string::npos; }

// Leading blanks, then an optional minus sign; returns the position after them.
std::size_t skip_blanks_and_sign(const std::string& s, bool& negative) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  negative = i < s.size() && s[i] == '-';
  return negative ? i + 1 : i;
}

// Whether x, negative zero taken as zero, shows a minus sign in the fields.
bool negative_value(double x) { return std::signbit(x) && x != 0.0; }

// Subnormal values have the digits of zero (twenty zeros, exponent 0) but are not zero:
// an E field keeps their sign and its scale (so -0.0000E-01 at scale 1).
bool subnormal(double x) { return std::fpclassify(x) == FP_SUBNORMAL; }

std::string call_f(double x, int w, int d) {
  // A heap buffer of exactly w characters: a write beyond it is reported by the sanitizer.
  char* buf = new char[static_cast<std::size_t>(w)];
  std::memset(buf, 0, static_cast<std::size_t>(w));
  dk::edit_f(x, w, d, buf);
  std::string s(buf, static_cast<std::size_t>(w));
  delete[] buf;
  return s;
}

std::string call_e(double x, int w, int d, int k) {
  char* buf = new char[static_cast<std::size_t>(w)];
  std::memset(buf, 0, static_cast<std::size_t>(w));
  dk::edit_e(x, w, d, k, buf);
  std::string s(buf, static_cast<std::size_t>(w));
  delete[] buf;
  return s;
}

// Fw.d: [blanks][-][digits].d digits, the integer part possibly empty.
void check_f(double x, int w, int d) {
  const std::string s = call_f(x, w, d);
  if (std::string(dk::edit_f(x, w, d)) != s) fail("F", s, "the two entry points differ");
  if (std::isnan(x) || std::isinf(x)) return check_special(x, s, w, "F");
  const bool neg_x = negative_value(x);
  const int r = (neg_x ? w - 1 : w) - 1 - d;  // positions for the integer part
  const Real ax = std::fabs(static_cast<Real>(x));
  // The rounded value fits unless it reaches 10^r (r < 0: nothing fits); a value that
  // rounds to zero is written as an unsigned zero and always fits.
  const Real rounds_to_zero_below = 0.5L * pow10(-d) * (1 - kScalingSlack);
  if (all_asterisks(s)) {
    if (r >= 0 && ax < (pow10(r) - 0.5L * pow10(-d)) * (1 - kScalingSlack))
      fail("F", s, "asterisks for a value that fits");
    if (ax < rounds_to_zero_below) fail("F", s, "asterisks for a value that rounds to zero");
    return;
  }
  bool neg = false;
  std::size_t i = skip_blanks_and_sign(s, neg);
  const std::size_t int_start = i;
  while (i < s.size() && is_digit(s[i])) ++i;
  const std::size_t int_digits = i - int_start;
  if (i >= s.size() || s[i] != '.') fail("F", s, "no decimal point where expected");
  ++i;
  if (s.size() - i != static_cast<std::size_t>(d)) fail("F", s, "wrong number of decimals");
  for (; i < s.size(); ++i)
    if (!is_digit(s[i])) fail("F", s, "a character other than a digit among the decimals");
  if (int_digits > 1 && s[int_start] == '0') fail("F", s, "leading zero in the integer part");
  const Real back = read_back(s);
  if (back == 0) {
    // A negative subnormal keeps its minus sign where the digits are laid out as those of
    // an exact zero (d > 0) and loses it where they round to zero (d = 0): either is taken.
    if (neg && !subnormal(x)) fail("F", s, "a zero with a minus sign");
  } else if (neg != neg_x) {
    fail("F", s, "wrong sign");
  }
  if (int_digits == 0 && r > 0) fail("F", s, "no 0 before the point although there is room");
  if (!within_half_unit(back, x, -d)) fail("F", s, "value read back is more than half a unit off");
}

// Ew.d, scale k: [blanks][-](0 | d1 | nothing).digits then E+nn or +nnn.
void check_e(double x, int w, int d, int k) {
  const std::string s = call_e(x, w, d, k);
  if (std::string(dk::edit_e(x, w, d, k)) != s) fail("E", s, "the two entry points differ");
  if (std::isnan(x) || std::isinf(x)) return check_special(x, s, w, "E");
  const bool neg_x = negative_value(x);
  const int k_eff = x == 0.0 ? 0 : k;
  const int r = (neg_x ? w - 1 : w) - (d + 5);
  const bool must_overflow = r < 0 || (r == 0 && k_eff == 1);
  if (all_asterisks(s)) {
    if (!must_overflow) fail("E", s, "asterisks although the width has room");
    return;
  }
  if (must_overflow) fail("E", s, "no asterisks although the width has no room");
  bool neg = false;
  std::size_t i = skip_blanks_and_sign(s, neg);
  if (neg != neg_x) fail("E", s, "wrong sign");
  // Mantissa.
  if (k_eff == 1) {
    if (i >= s.size() || !is_digit(s[i])) fail("E", s, "no digit before the point");
    if (s[i] == '0' && x != 0.0 && !subnormal(x)) fail("E", s, "leading digit 0 at scale 1");
    ++i;
  } else if (r > 0) {
    if (i >= s.size() || s[i] != '0') fail("E", s, "no 0 before the point although there is room");
    ++i;
  }
  if (i >= s.size() || s[i] != '.') fail("E", s, "no decimal point where expected");
  ++i;
  const std::size_t frac_start = i;
  for (int j = 0; j < d; ++j, ++i)
    if (i >= s.size() || !is_digit(s[i])) fail("E", s, "too few digits after the point");
  if (k_eff == 0 && x != 0.0 && !subnormal(x) && s[frac_start] == '0')
    fail("E", s, "first digit 0 at scale 0");
  // Exponent: E, sign and two digits, or a sign and three digits.
  const std::size_t exp_start = i;
  std::string number = s.substr(0, exp_start);
  if (s.size() - i != 4) fail("E", s, "exponent part not four characters");
  if (s[i] == 'E') {
    if ((s[i + 1] != '+' && s[i + 1] != '-') || !is_digit(s[i + 2]) || !is_digit(s[i + 3]))
      fail("E", s, "malformed two-digit exponent");
  } else if ((s[i] == '+' || s[i] == '-') && is_digit(s[i + 1]) && is_digit(s[i + 2]) &&
             is_digit(s[i + 3])) {
    if (s[i + 1] == '0') fail("E", s, "three-digit exponent below 100");
  } else {
    fail("E", s, "malformed exponent");
  }
  const std::string exp_text = s[i] == 'E' ? s.substr(i + 1) : s.substr(i);
  const int p = std::atoi(exp_text.c_str());
  if (x == 0.0 && (p != 0 || exp_text[0] != '+'))
    fail("E", s, "zero with an exponent other than +00");
  number += 'E';
  number += exp_text;
  const Real back = read_back(number);
  // Scale 0 shows 0.d1..dd x 10^p, scale 1 d1.d2..d(d+1) x 10^p: the last digit is 10^(p-d).
  if (!within_half_unit(back, x, p - d))
    fail("E", s, "value read back is more than half a unit off");
}

// Iw: right-justified digits with their sign, or w asterisks if they do not fit.
void check_i(long long v, int w) {
  char* buf = new char[static_cast<std::size_t>(w)];
  dk::edit_i(v, w, buf);
  const std::string s(buf, static_cast<std::size_t>(w));
  delete[] buf;
  if (dk::edit_i(v, w) != s) fail("I", s, "the two entry points differ");
  char want[32];
  const int n = std::snprintf(want, sizeof want, "%lld", v);
  if (n > w) {
    if (!all_asterisks(s)) fail("I", s, "an integer too wide without asterisks");
    return;
  }
  const std::string expected = std::string(static_cast<std::size_t>(w - n), ' ') + want;
  if (s != expected) fail("I", s, "integer not its digits right-justified");
}

// The console number form: prefix, then NaN/INF, or 15 significant digits in fixed form
// for 0.1 <= y < 1e15 (y = |x| at 15 digits), or 16 digits in exponent form.
void check_console(double x) {
  const std::string s = dk::console_number(x);
  char buf[dk::kConsoleNumberMax + 8];
  std::memset(buf, '#', sizeof buf);
  const std::size_t n = dk::console_number(x, buf);
  if (n > dk::kConsoleNumberMax || std::string(buf, n) != s)
    fail("console", s, "the two entry points differ or overrun");
  for (std::size_t j = n; j < sizeof buf; ++j)
    if (buf[j] != '#') fail("console", s, "wrote past the characters it returned");
  const bool sign_bit = std::signbit(x);
  if (s.size() < 5 || s[0] != ' ' || s[1] != (sign_bit ? '-' : ' '))
    fail("console", s, "wrong prefix");
  const std::string body = s.substr(2);
  if (std::isnan(x) || std::isinf(x)) {
    if (body != (std::isnan(x) ? "NaN" : "INF")) fail("console", s, "NaN or INF in the wrong form");
    return;
  }
  const bool zero_or_subnormal = x == 0.0 || std::fpclassify(x) == FP_SUBNORMAL;
  if (zero_or_subnormal) {
    if (body != "0.000000000000000") fail("console", s, "zero or subnormal not 0.000000000000000");
    return;
  }
  const Real ax = std::fabs(static_cast<Real>(x));
  const std::size_t e_pos = body.find('E');
  if (e_pos == std::string::npos) {
    // Fixed form: n integer digits (0 written as a single 0), point, 15 - n digits.
    const std::size_t point = body.find('.');
    if (point == std::string::npos || point == 0 || point > 15)
      fail("console", s, "fixed form without its point");
    for (std::size_t j = 0; j < body.size(); ++j)
      if (j != point && !is_digit(body[j])) fail("console", s, "a character other than a digit");
    const bool below_one = body[0] == '0';
    if (below_one && point != 1) fail("console", s, "leading zero in the integer part");
    const int int_digits = below_one ? 0 : static_cast<int>(point);
    if (body.size() - point - 1 != static_cast<std::size_t>(15 - int_digits))
      fail("console", s, "fixed form without 15 significant digits");
    if (below_one && body[2] == '0') fail("console", s, "fixed form below 0.1");
    if (!within_half_unit(read_back(body), ax, int_digits - 15))
      fail("console", s, "value read back is more than half a unit off");
    return;
  }
  // Exponent form: d.ddddddddddddddd E sign three digits, 22 characters after the prefix.
  if (body.size() != 22 || e_pos != 17 || body[1] != '.' || !is_digit(body[0]) || body[0] == '0' ||
      (body[18] != '+' && body[18] != '-'))
    fail("console", s, "malformed exponent form");
  for (int j : {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 19, 20, 21})
    if (!is_digit(body[static_cast<std::size_t>(j)]))
      fail("console", s, "a non-digit in the exponent form");
  const int e = std::atoi(body.c_str() + 18);
  // Only y < 0.1 or y >= 1e15 take this form. At 16 digits that is e <= -2 or e >= 15,
  // except where the 15-digit rounding carries and the 16-digit one does not: fifteen
  // nines and a 16th digit of 5 or more, at e = -2 (y reaches 0.1: fixed form) or at
  // e = 14 (y reaches 1e15: exponent form). A printed 16th digit of 5 may come from a
  // 4 rounded up by the 17th, which does not carry at 15 digits: either form is taken.
  const bool nines = body[0] == '9' && body.substr(2, 14) == std::string(14, '9');
  const bool may_carry = nines && body[16] >= '5';
  const bool must_carry = nines && body[16] >= '6';
  if (e == -1 || (e >= 0 && e <= 13) || (e == 14 && !may_carry) || (e == -2 && must_carry))
    fail("console", s, "exponent form for a value of the fixed form");
  if (!within_half_unit(read_back(body), ax, e - 15))
    fail("console", s, "value read back is more than half a unit off");
}

struct FShape {
  int w, d;
};
struct EShape {
  int w, d, k;
};

// The shapes of the result files first, then narrower and wider ones around them.
constexpr FShape kFShapes[] = {{10, 3}, {8, 4}, {9, 5},  {5, 1},  {6, 4},
                               {7, 0},  {3, 1}, {12, 7}, {20, 10}};
constexpr EShape kEShapes[] = {{13, 4, 0},  {13, 4, 1},  {13, 5, 1}, {10, 4, 1},
                               {9, 4, 0},   {10, 4, 0},  {9, 4, 1},  {8, 2, 1},
                               {20, 12, 1}, {20, 12, 0}, {12, 7, 1}};

void check_all_fields(double x) {
  g_value = x;
  check_console(x);
  for (const FShape& f : kFShapes) check_f(x, f.w, f.d);
  for (const EShape& e : kEShapes) check_e(x, e.w, e.d, e.k);
}

}  // namespace

// The first 8 bytes are the bit pattern of the double checked. Further bytes, if any,
// spell a short decimal number (a sign byte, digit bytes taken modulo 10, the last byte an
// exponent):
// that number and the doubles on either side of it are checked too, since values with
// few decimal digits (0.00005, 1.23455, 9.99995e-7) sit on or beside the rounding ties
// that random bit patterns almost never hit.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return 0;
  std::uint64_t bits;
  std::memcpy(&bits, data, 8);
  check_all_fields(std::bit_cast<double>(bits));
  const long long v = static_cast<long long>(bits);
  check_i(v, 6);
  check_i(v, 20);
  check_i(v, 1);
  // The program's one integer field holds small values: try the pattern's low bits too.
  check_i(static_cast<long long>(static_cast<std::int32_t>(bits & 0xffffffffu) % 2000000), 6);

  if (size >= 10) {
    std::string text = (data[8] & 1) ? "-" : "";
    const std::size_t digits = size - 10 > 20 ? 20 : size - 10;
    for (std::size_t i = 0; i < digits; ++i) text += static_cast<char>('0' + data[9 + i] % 10);
    char exponent[16];
    std::snprintf(exponent, sizeof exponent, "e%d",
                  static_cast<int>(data[size - 1]) - 128 - static_cast<int>(digits));
    text += exponent;
    const double x = std::strtod(text.c_str(), nullptr);
    check_all_fields(x);
    check_all_fields(std::nextafter(x, -HUGE_VAL));
    check_all_fields(std::nextafter(x, HUGE_VAL));
  }
  return 0;
}
