// Decimal digits of a double: the scaled double, its truncated 17-digit expansion and the
// rounding of that string. Expected values come from three independent sources: hand
// derivations in the comments, exact rational arithmetic done outside the program
// (quoted with the value), and an exact big-integer expansion computed here.
#include "core/decimal_digits.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// Unsigned big integer, little-endian base-2^32 limbs; just enough for exact expansions.
class BigUint {
 public:
  explicit BigUint(std::uint64_t v) {
    while (v != 0) {
      limbs_.push_back(static_cast<std::uint32_t>(v));
      v >>= 32;
    }
  }
  void mul_small(std::uint32_t k) {
    std::uint64_t carry = 0;
    for (std::uint32_t& l : limbs_) {
      const std::uint64_t t = static_cast<std::uint64_t>(l) * k + carry;
      l = static_cast<std::uint32_t>(t);
      carry = t >> 32;
    }
    if (carry != 0) limbs_.push_back(static_cast<std::uint32_t>(carry));
  }
  void shift_left(int bits) {
    for (; bits >= 32; bits -= 32) limbs_.insert(limbs_.begin(), 0u);
    if (bits == 0) return;
    std::uint32_t carry = 0;
    for (std::uint32_t& l : limbs_) {
      const std::uint32_t next = l >> (32 - bits);
      l = (l << bits) | carry;
      carry = next;
    }
    if (carry != 0) limbs_.push_back(carry);
  }
  std::string decimal() const {
    std::vector<std::uint32_t> n = limbs_;
    std::string out;
    while (!n.empty()) {
      std::uint64_t rem = 0;
      for (std::size_t i = n.size(); i-- > 0;) {
        const std::uint64_t cur = (rem << 32) | n[i];
        n[i] = static_cast<std::uint32_t>(cur / 1000000000u);
        rem = cur % 1000000000u;
      }
      while (!n.empty() && n.back() == 0) n.pop_back();
      for (int k = 0; k < 9; ++k) {
        out.insert(out.begin(), static_cast<char>('0' + rem % 10));
        rem /= 10;
      }
    }
    const std::size_t nz = out.find_first_not_of('0');
    return nz == std::string::npos ? "0" : out.substr(nz);
  }

 private:
  std::vector<std::uint32_t> limbs_;
};

// |x| = 0.digits x 10^exp10 exactly, digits[0] != '0'. x finite and nonzero.
struct Exact {
  std::string digits;
  int exp10;
};

Exact exact_decimal(double x) {
  const std::uint64_t b = std::bit_cast<std::uint64_t>(x);
  const int e = static_cast<int>((b >> 52) & 0x7ff);
  std::uint64_t m = b & 0xfffffffffffffULL;
  int E = -1074;
  if (e != 0) {
    m |= 1ULL << 52;
    E = e - 1075;
  }
  BigUint n(m);
  if (E >= 0) {
    n.shift_left(E);
    const std::string s = n.decimal();
    return {s, static_cast<int>(s.size())};
  }
  // m * 2^E = m * 5^-E / 10^-E.
  int k = -E;
  for (; k >= 13; k -= 13) n.mul_small(1220703125u);  // 5^13
  for (; k > 0; --k) n.mul_small(5u);
  const std::string s = n.decimal();
  return {s, static_cast<int>(s.size()) + E};
}

// The first 17 digits of the exact expansion, zero-padded.
std::string first17(const Exact& ex) {
  std::string s = ex.digits.substr(0, 17);
  s.resize(17, '0');
  return s;
}

std::string digit_string(const dk::DecimalDigits& g, int count = 20) {
  std::string s;
  for (int i = 0; i < count; ++i) s.push_back(static_cast<char>('0' + g.d[i]));
  return s;
}

std::uint64_t to_u64(const std::string& s) { return std::stoull(s); }

double from_bits(std::uint64_t b) { return std::bit_cast<double>(b); }

// The exponent estimate of the number-editing rules, floor((e*19728 - 20181744) / 65536).
int estimate(int e) {
  const long long t = static_cast<long long>(e) * 19728 - 20181744;
  return static_cast<int>(t >= 0 ? t / 65536 : -((-t + 65535) / 65536));
}

// Reference for steps 1 to 5, written from the rules: the scale factor by binary powering
// with the factor of the highest bit last, one correction step, then the exact expansion
// of the scaled double by big-integer arithmetic (not by the program's own method).
struct Reference {
  std::string digits;  // 20 characters
  int f;
};

Reference reference_digits(double x) {
  const int e = static_cast<int>((std::bit_cast<std::uint64_t>(x) >> 52) & 0x7ff);
  if (x == 0.0 || e == 0) return {std::string(20, '0'), 0};
  const int q = estimate(e);
  double p = 1.0, base = 10.0;
  for (int m = q < 0 ? -q : q; m != 0; m >>= 1) {
    if (m & 1) p = p * base;
    base = base * base;
  }
  double a = std::fabs(x);
  if (q > 0) a = a / p;
  if (q < 0) a = a * p;
  int f = q + 1;
  if (a >= 10.0) {
    a = a / 10.0;
    f = q + 2;
  } else if (a < 1.0) {
    a = a * 10.0;
    f = q;
  }
  const Exact ex = exact_decimal(a);
  EXPECT_EQ(ex.exp10, 1) << "scaled value outside [1, 10) for " << x;
  return {first17(ex) + "000", f};
}

TEST(DecimalDigits, ZeroAndSubnormalsAreTwentyZerosWithExponentZero) {
  const double cases[] = {0.0,
                          -0.0,
                          1e-310,
                          -1e-310,
                          std::numeric_limits<double>::denorm_min(),
                          from_bits(0x000fffffffffffffULL),   // largest subnormal
                          from_bits(0x800fffffffffffffULL)};  // and its negative
  for (double x : cases) {
    const dk::DecimalDigits g = dk::decimal_digits(x);
    EXPECT_EQ(digit_string(g), std::string(20, '0')) << x;
    EXPECT_EQ(g.f, 0) << x;
  }
}

// For 1 <= x < 10 the estimate is 0 (biased exponents 1023 to 1026), nothing is scaled,
// and the digits are the exact expansion of x itself, truncated.
TEST(DecimalDigits, UnscaledValuesExpandExactlyAndTruncate) {
  std::vector<double> xs = {1.0,
                            1.0 + 0x1p-52,  // 1.0000000000000002220...
                            2.0,
                            3.141592653,
                            9.99996,
                            std::nextafter(10.0, 0.0),  // 9.99999999999999822...
                            std::nextafter(8.0, 0.0),
                            8.0};
  std::mt19937_64 rng(20261222);
  const std::uint64_t lo = std::bit_cast<std::uint64_t>(1.0);
  const std::uint64_t hi = std::bit_cast<std::uint64_t>(10.0);
  for (int i = 0; i < 5000; ++i) xs.push_back(from_bits(lo + rng() % (hi - lo)));
  int wrong = 0;
  for (double x : xs) {
    for (double v : {x, -x}) {
      const dk::DecimalDigits g = dk::decimal_digits(v);
      const std::string want = first17(exact_decimal(x)) + "000";
      if (digit_string(g) != want || g.f != 1) {
        if (++wrong <= 5)
          ADD_FAILURE() << std::hexfloat << v << ": got " << digit_string(g) << " f=" << g.f
                        << ", want " << want << " f=1";
      }
    }
  }
  EXPECT_EQ(wrong, 0);
  // Hand check of the truncation: 1 + 2^-52 = 1.00000000000000022204..., digit 17 is 2.
  EXPECT_EQ(digit_string(dk::decimal_digits(1.0 + 0x1p-52)), "10000000000000002000");
}

// Scaled values whose digits were derived outside the program with exact rational
// arithmetic: the double a = |x| scaled by the binary-powered 10^|q| (each step rounded
// to nearest), corrected once, then expanded exactly and truncated to 17 digits.
TEST(DecimalDigits, ScaledValuesMatchIndependentDerivation) {
  struct Case {
    double x;
    const char* digits;  // d1..d17
    int f;
  };
  const Case cases[] = {
      // 0.15 is 0.14999999999999999444888...; times 10 that is within half an ulp of 1.5,
      // so the scaled double is exactly 1.5.
      {0.15, "15000000000000000", 0},
      {0.25, "25000000000000000", 0},  // 2.5 exactly
      // 0.35 = 0.34999999999999997779...; times 10 lies exactly half way between 3.5 and
      // its predecessor (3.5 - 2^-52) and rounds to even, 3.5.
      {0.35, "35000000000000000", 0},
      // 0.1 * 100 = 10.00000000000000055511... rounds to 10: the a >= 10 correction.
      {0.1, "10000000000000000", 0},
      {10.0, "10000000000000000", 2},   // q = 0, a = 10, corrected to 1 with f = 2
      {1e15, "10000000000000000", 16},  // q = 14, 1e15 / 1e14 = 10 exactly, corrected
      {0.05, "50000000000000000", -1},
      {0.09674110946, "96741109460000007", -1},
      {123.456, "12345600000000001", 3},
      {6.02e23, "60200000000000004", 24},
      {1e100, "10000000000000000", 101},
      {1e-100, "10000000000000004", -99},
      {1.23456e-5, "12345599999999998", -4},
      // Largest and smallest normal doubles: the scale factors 10^307 and 10^308 carry
      // rounding errors, so the digits differ from the exact 1.79769313486231570815e308
      // and 2.22507385850720138309e-308 in the last places.
      {DBL_MAX, "17976931348623146", 309},
      {DBL_MIN, "22250738585072027", -307},
      // 2^-877 = 9.9241610332960957e-265 and 2^-681 = 9.9671949510975675e-206: the
      // estimate is one too large and the a < 1 correction applies.
      {0x1p-877, "99241610332960998", -264},
      {0x1p-681, "99671949510975714", -205},
  };
  for (const Case& c : cases) {
    for (double v : {c.x, -c.x}) {
      const dk::DecimalDigits g = dk::decimal_digits(v);
      EXPECT_EQ(digit_string(g), std::string(c.digits) + "000") << v;
      EXPECT_EQ(g.f, c.f) << v;
    }
  }
}

// Across every binary exponent the decimal exponent f is that of the exact value, and the
// 17 digits stay within the scaling error (well under 1e-14 relative) of the exact ones.
// The full strings must equal the reference of the rules.
TEST(DecimalDigits, EveryBinaryExponentAgreesWithExactValueAndReference) {
  std::mt19937_64 rng(877681);
  int wrong = 0;
  for (int e = 1; e <= 2046; ++e) {
    const std::uint64_t mantissas[] = {
        0, 1, 1ULL << 51, (1ULL << 52) - 1, rng() & 0xfffffffffffffULL, rng() & 0xfffffffffffffULL};
    for (std::uint64_t m : mantissas) {
      const double x = from_bits((static_cast<std::uint64_t>(e) << 52) | m);
      const dk::DecimalDigits g = dk::decimal_digits(x);
      const Exact ex = exact_decimal(x);
      const double want17 = static_cast<double>(to_u64(first17(ex)));
      const double got17 = static_cast<double>(to_u64(digit_string(g, 17)));
      const Reference ref = reference_digits(x);
      const bool ok = g.f == ex.exp10 && std::fabs(got17 - want17) <= 1e-14 * want17 &&
                      digit_string(g) == ref.digits && g.f == ref.f;
      if (!ok && ++wrong <= 5)
        ADD_FAILURE() << std::hexfloat << x << ": got " << digit_string(g) << " f=" << g.f
                      << ", exact " << first17(ex) << " f=" << ex.exp10 << ", reference "
                      << ref.digits << " f=" << ref.f;
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST(DecimalDigits, RandomDoublesMatchReference) {
  std::mt19937_64 rng(1504);
  int wrong = 0;
  for (int i = 0; i < 20000; ++i) {
    double x;
    do {
      x = from_bits(rng());
    } while (!std::isfinite(x));
    const dk::DecimalDigits g = dk::decimal_digits(x);
    const Reference ref = reference_digits(x);
    if ((digit_string(g) != ref.digits || g.f != ref.f) && ++wrong <= 5)
      ADD_FAILURE() << std::hexfloat << x << ": got " << digit_string(g) << " f=" << g.f
                    << ", reference " << ref.digits << " f=" << ref.f;
  }
  EXPECT_EQ(wrong, 0);
}

// The estimate of the decimal exponent is one too large only just above 2^-877 and 2^-681
// (biased exponents 146 and 342). Scanning the doubles from each of those powers upwards
// crosses the power of ten where the correction stops; on both sides f must be exact.
TEST(DecimalDigits, EstimateTooLargeOnlyJustAboveTwoPowersAndCorrected) {
  std::vector<int> too_large;
  for (int e = 1; e <= 2046; ++e) {
    const double x = from_bits(static_cast<std::uint64_t>(e) << 52);
    if (exact_decimal(x).exp10 == estimate(e)) too_large.push_back(e);
  }
  EXPECT_EQ(too_large, (std::vector<int>{146, 342}));

  for (int e : {146, 342}) {
    int corrected = 0, plain = 0, wrong = 0;
    // 2^-877 * 1.0077 and 2^-681 * 1.0033 are the powers of ten 1e-264 and 1e-205;
    // scan the lowest 1.5% of the binade.
    const std::uint64_t span = (1ULL << 52) / 64;
    const std::uint64_t stride = span / 4000 + 1;
    for (std::uint64_t m = 0; m < span; m += stride) {
      const double x = from_bits((static_cast<std::uint64_t>(e) << 52) | m);
      const dk::DecimalDigits g = dk::decimal_digits(x);
      const Exact ex = exact_decimal(x);
      (ex.exp10 == estimate(e) ? corrected : plain)++;
      const double want17 = static_cast<double>(to_u64(first17(ex)));
      const double got17 = static_cast<double>(to_u64(digit_string(g, 17)));
      if ((g.f != ex.exp10 || std::fabs(got17 - want17) > 1e-14 * want17) && ++wrong <= 5)
        ADD_FAILURE() << std::hexfloat << x << ": got " << digit_string(g) << " f=" << g.f
                      << ", exact " << first17(ex) << " f=" << ex.exp10;
    }
    EXPECT_EQ(wrong, 0) << "binary exponent " << e;
    EXPECT_GT(corrected, 0) << "scan never met the a < 1 correction, exponent " << e;
    EXPECT_GT(plain, 0) << "scan never left the corrected range, exponent " << e;
  }
}

// Rounding to n kept digits, on digit strings from the generation (cases hand-derived
// from the digit strings established above) and on hand-built strings.
TEST(RoundDigits, TiesAwayFromZeroOnTheScaledValueAndCarries) {
  struct Case {
    double x;
    int n;
    const char* kept;  // d1..dn after rounding
    int f;
  };
  const Case cases[] = {
      {0.15, 1, "2", 0},  // scaled 1.5: written 0.2 with one decimal
      {0.25, 1, "3", 0},  // 2.5 -> 3, away from zero, not to even
      {0.35, 1, "4", 0},  // scaled 3.5
      {1.5, 1, "2", 1},
      {2.5, 1, "3", 1},
      {0.125, 2, "13", 0},           // 1.25 -> 1.3
      {1.23456e-5, 5, "12346", -4},  // 12345|59... -> 12346
      {1.23456e-5, 4, "1235", -4},   // 1234|55... -> 1235
      // 9.99996 = 9.99995999999999970...: digit 6 is 5, the carry runs out of d1.
      {9.99996, 5, "10000", 2},
      {9.99996, 6, "999996", 1},  // digit 7 is 9: 999995|9 -> 999996
      {9.5, 1, "1", 2},
      // 9.99999999999999822...: digits 9999999999999998|2.
      {std::nextafter(10.0, 0.0), 16, "9999999999999998", 1},
      {std::nextafter(10.0, 0.0), 15, "100000000000000", 2},
      {0.09674110946, 16, "9674110946000001", -1},  // 967411094600000|07 at digit 17
      {DBL_MAX, 16, "1797693134862315", 309},       // 179769313486231|46
      {DBL_MAX, 15, "179769313486231", 309},
      // n = 0: the deciding digit is d1 itself; 0.00006 at four decimals becomes 0.0001.
      {0.00006, 0, "", -3},
      {0.00004, 0, "", -4},
  };
  for (const Case& c : cases) {
    dk::DecimalDigits g = dk::decimal_digits(c.x);
    dk::round_digits(g, c.n);
    EXPECT_EQ(digit_string(g, c.n), c.kept) << c.x << " n=" << c.n;
    EXPECT_EQ(g.f, c.f) << c.x << " n=" << c.n;
    if (c.n >= 1 && c.n + 1 < 17) {
      // A deciding digit that rounded up is cleared; one that did not stays as it was.
      const dk::DecimalDigits raw = dk::decimal_digits(c.x);
      const int decide = c.n;  // index of digit n + 1
      EXPECT_EQ(g.d[decide], raw.d[decide] >= 5 ? 0 : raw.d[decide]) << c.x << " n=" << c.n;
    }
  }
  // The carry out of d1 at n = 0 leaves a 1 in d1 (0.00006 -> 0.0001).
  dk::DecimalDigits g = dk::decimal_digits(0.00006);
  dk::round_digits(g, 0);
  EXPECT_EQ(g.d[0], 1);
}

TEST(RoundDigits, DecidingDigitNeverBeyondSeventeenAndClearedThere) {
  // 1 + 3*2^-52 = 1.00000000000000066613...: d2..d16 are 0 and d17 is 6.
  // 1 + 2^-52   = 1.00000000000000022204...: d17 is 2.
  for (int n : {16, 17, 19, 30}) {
    dk::DecimalDigits up = dk::decimal_digits(1.0 + 3 * 0x1p-52);
    dk::round_digits(up, n);
    EXPECT_EQ(digit_string(up), "10000000000000010000") << "n=" << n;
    EXPECT_EQ(up.f, 1);

    dk::DecimalDigits down = dk::decimal_digits(1.0 + 0x1p-52);
    dk::round_digits(down, n);
    EXPECT_EQ(digit_string(down), "10000000000000000000") << "n=" << n;
    EXPECT_EQ(down.f, 1);
  }
  // Seventeen nines: the carry passes d1.
  dk::DecimalDigits nines;
  for (int i = 0; i < 17; ++i) nines.d[i] = 9;
  nines.f = 5;
  dk::round_digits(nines, 16);
  EXPECT_EQ(digit_string(nines), "10000000000000000000");
  EXPECT_EQ(nines.f, 6);
}

TEST(RoundDigits, NothingRoundedWhenDecidingDigitBeforeFirst) {
  for (int n : {-1, -5}) {
    dk::DecimalDigits g = dk::decimal_digits(9.9);
    const dk::DecimalDigits raw = g;
    dk::round_digits(g, n);
    EXPECT_EQ(digit_string(g), digit_string(raw)) << "n=" << n;
    EXPECT_EQ(g.f, raw.f) << "n=" << n;
  }
}

}  // namespace
