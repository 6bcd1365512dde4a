#include "core/axis.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "core/command_line.h"
#include "core/field_names.h"
#include "core/number_text.h"
#include "core/program_exit.h"

namespace dk {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A positive finite double's shortest decimal: its digits d1 d2 ... (no point) and the
// exponent e of d1.d2... x 10^e.
struct Decimal {
  std::string digits;
  int exponent = 0;
};

Decimal shortest_decimal(double x) {
  char text[64];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, x, std::chars_format::scientific);
  const std::string_view t(text, ec == std::errc() ? static_cast<std::size_t>(end - text) : 0);
  const std::size_t e = t.find('e');
  Decimal d;
  for (char c : t.substr(0, e))
    if (is_digit(c)) d.digits += c;
  (void)std::from_chars(t.data() + e + 1 + (t[e + 1] == '+' ? 1 : 0), t.data() + t.size(),
                        d.exponent);
  return d;
}

// The nearest double of digits x 10^exponent (d1.d2... as above): the decimal read as text.
double decimal_value(const Decimal& d) {
  char text[64];
  const std::size_t n = std::min<std::size_t>(d.digits.size(), 40);
  std::size_t k = 0;
  text[k++] = d.digits[0];
  if (n > 1) text[k++] = '.';
  for (std::size_t j = 1; j < n; ++j) text[k++] = d.digits[j];
  text[k++] = 'e';
  k = static_cast<std::size_t>(std::to_chars(text + k, text + sizeof text, d.exponent).ptr - text);
  // from_chars, not strtod: a locale's decimal comma (the Python module's host may set one)
  // does not change it. Out of range it leaves the value alone: 0 or infinity then, as
  // the power gives.
  double x = d.exponent < 0 ? 0.0 : std::numeric_limits<double>::infinity();
  (void)std::from_chars(text, text + k, x);
  return x;
}

std::uint64_t gcd(std::uint64_t a, std::uint64_t b) {
  while (b != 0) a = std::exchange(b, a % b);
  return a;
}

// A count N of lin:A:B:N: digits (whole_number), or a minus sign and digits (rejected by
// the caller as fewer than one). Throws BadInput, naming `values` and `context`, for digits
// beyond the largest count, 2^63 - 1; a negative count beyond the smallest integer is
// returned as that integer.
std::optional<std::int64_t> parse_count(std::string_view s, std::string_view values,
                                        const std::string& context) {
  constexpr std::uint64_t kLargest = std::numeric_limits<std::int64_t>::max();
  const bool negative = s.starts_with('-');
  const std::string_view digits = negative ? s.substr(1) : s;
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), is_digit)) return std::nullopt;
  // All digits: whole_number refuses them only beyond 2^64 - 1.
  const std::optional<std::uint64_t> n = whole_number(digits);
  if (negative) {
    if (!n || *n > kLargest) return std::numeric_limits<std::int64_t>::min();
    return -static_cast<std::int64_t>(*n);
  }
  if (!n || *n > kLargest)
    throw BadInput("the count N of " + quoted_text(values) + " in " + context +
                   " is too large: at most " + std::to_string(kLargest));
  return static_cast<std::int64_t>(*n);
}

}  // namespace

Axis Axis::parse(std::string_view option) {
  const std::string context = "--set " + quoted_text(option);
  const std::size_t eq = option.find('=');
  if (eq == std::string_view::npos)
    throw BadInput("malformed " + context +
                   ": expected NAME=VALUES, such as TEMP=lin:1500:2500:11");
  const InputField& field = field_by_name(option.substr(0, eq), context);
  Axis axis = parse_values(option.substr(eq + 1), context);
  axis.field_ = &field;
  return axis;
}

Axis Axis::parse_values(std::string_view values, const std::string& context) {
  Axis axis;
  const std::string malformed =
      "malformed values " + quoted_text(values) + " in " + context +
      ": expected v1,v2,... or lin:A:B:N or log:A:B:N with numbers A, B and a count N";

  const bool lin = values.starts_with("lin:");
  const bool log = values.starts_with("log:");
  if (!lin && !log) {
    axis.kind_ = Kind::List;
    std::string_view rest = values;
    for (;;) {
      const std::size_t comma = rest.find(',');
      const std::optional<double> v = field_value_number(trim_blanks(rest.substr(0, comma)));
      if (!v) throw BadInput(malformed);
      axis.list_.push_back(*v);
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
    axis.n_ = axis.list_.size();
    return axis;
  }

  axis.kind_ = lin ? Kind::Lin : Kind::Log;
  std::string_view parts[3];
  std::string_view rest = values.substr(4);
  for (int k = 0; k < 3; ++k) {
    const std::size_t colon = rest.find(':');
    if ((k < 2) == (colon == std::string_view::npos)) throw BadInput(malformed);
    parts[k] = rest.substr(0, colon);
    if (colon != std::string_view::npos) rest.remove_prefix(colon + 1);
  }
  const std::optional<double> a = field_value_number(parts[0]);
  const std::optional<double> b = field_value_number(parts[1]);
  const std::optional<std::int64_t> n = parse_count(parts[2], values, context);
  if (!a || !b || !n) throw BadInput(malformed);
  if (!std::isfinite(*a) || !std::isfinite(*b))
    throw BadInput("the ends of the range " + quoted_text(values) + " in " + context +
                   " must be finite numbers");
  if (*n < 1)
    throw BadInput("the count N of " + quoted_text(values) + " in " + context +
                   " must be at least 1, not " + std::string(parts[2]));
  if (log && !(*a > 0 && *b > 0)) {
    // Most often the ends were written as exponents, as numpy's logspace takes them.
    std::string form = "log:1e-9:1e-1:9";
    auto whole = [](std::string_view t) {
      if (!t.empty() && (t[0] == '-' || t[0] == '+')) t.remove_prefix(1);
      return !t.empty() && t.size() <= 3 && std::all_of(t.begin(), t.end(), is_digit);
    };
    if (whole(parts[0]) && whole(parts[1]))
      form = "log:1e" + std::string(parts[0]) + ":1e" + std::string(parts[1]) + ":" +
             std::string(parts[2]);
    throw BadInput("the log range " + quoted_text(values) + " in " + context +
                   " has an end that is not positive: A and B are the first and last values "
                   "themselves, not powers of ten (for example " +
                   form + ")");
  }
  axis.a_ = *a;
  axis.b_ = *b;
  axis.n_ = static_cast<std::uint64_t>(*n);
  if (log) {
    axis.log_a_ = std::log10(*a);
    axis.log_b_ = std::log10(*b);
    axis.find_decades();
  }
  return axis;
}

// Where b = a 10^m (the same digits), the points whose exponent a's plus m i / (n - 1) is a
// whole number k are a 10^k written out: those i that are multiples of (n - 1) / g, g the
// greatest common divisor of |m| and n - 1; there are g + 1 of them, g <= |m| (at most some
// six hundred decades between the smallest and the largest double). Any other point is
// 10^(irrational) times a decimal, no decimal itself.
void Axis::find_decades() {
  if (n_ < 3) return;  // the ends alone
  const Decimal da = shortest_decimal(a_), db = shortest_decimal(b_);
  if (da.digits != db.digits) return;
  const std::int64_t m = std::int64_t{db.exponent} - da.exponent;
  if (m == 0) return;  // a = b: every point is a, as the power gives
  const std::uint64_t steps = n_ - 1;
  const std::uint64_t g = gcd(static_cast<std::uint64_t>(m < 0 ? -m : m), steps);
  decade_step_ = steps / g;
  for (std::uint64_t j = 0; j <= g; ++j) {
    Decimal d = da;
    d.exponent += static_cast<int>(m / static_cast<std::int64_t>(g) * static_cast<std::int64_t>(j));
    decades_.push_back(decimal_value(d));
  }
}

Axis Axis::of_values(const InputField& field, std::vector<double> values) {
  Axis axis;
  axis.field_ = &field;
  axis.kind_ = Kind::List;
  axis.list_ = std::move(values);
  axis.n_ = axis.list_.size();
  return axis;
}

double Axis::value(std::uint64_t i) const {
  if (kind_ == Kind::List) return list_[i];
  // The ends are the given numbers themselves, not results of the arithmetic.
  if (i == 0) return a_;
  if (i == n_ - 1) return b_;
  // The step is formed as a quotient of the whole span, so that lin:0:1:11 gives 0.3, not
  // 3 * 0.1 = 0.30000000000000004, and log:1e-6:1e-2:5 gives the decades.
  const double t = static_cast<double>(i);
  const double steps = static_cast<double>(n_ - 1);
  if (kind_ == Kind::Lin) return a_ + ((b_ - a_) * t) / steps;
  if (decade_step_ != 0 && i % decade_step_ == 0) return decades_[i / decade_step_];
  return std::pow(10.0, log_a_ + ((log_b_ - log_a_) * t) / steps);
}

}  // namespace dk
