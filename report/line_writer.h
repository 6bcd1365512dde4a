// Fixed-format lines of the result files: literal texts, blanks, ends of line, a scale
// state and number fields of fixed width, on the shared decimal digit generation.
//
// Fields (w characters, d decimals; a minus sign takes one of the w positions; negative
// zero is written as zero without a sign; NaN and INF are right-justified, with "-" when
// the sign bit is set; a number that does not fit is w asterisks):
//   Fw.d  fixed point: 12.34567 in F8.4 is " 12.3457"; a value that rounds to zero at d
//         decimals is an unsigned zero, so -0.00004 is "  0.0000".
//   Ew.d  scale 1: one digit before the point, 1.23456e-5 in E13.4 is "   1.2346E-05";
//         scale 0: "0." and d digits, "   0.1235E-04". An exact zero always takes scale 0.
//         Exponents of 100 or more drop the letter E: "   1.0000-100".
//   Iw    an integer right-justified.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace dk {

// The characters of one field: written to out (exactly w chars, no terminator) by the
// first three, returned as a string of w chars by the other three.
void edit_f(double x, int w, int d, char* out);
void edit_e(double x, int w, int d, int scale, char* out);
void edit_i(long long v, int w, char* out);
std::string edit_f(double x, int w, int d);
std::string edit_e(double x, int w, int d, int scale);
std::string edit_i(long long v, int w);

// Builds the lines of one file in a string. A write operation starts with scale 0 and
// an empty line; the scale set by scale() holds for every later E field of the same
// write operation; end() finishes the current line with its line feed.
class LineWriter {
 public:
  explicit LineWriter(std::string& out) : out_(out) {}

  void begin() { scale_ = 0; }
  void blanks(int n) { out_.append(static_cast<std::size_t>(n), ' '); }
  void text(std::string_view s) { out_.append(s); }
  void end_line() { out_.push_back('\n'); }
  void scale(int k) { scale_ = k; }
  void f(double x, int w, int d);
  void e(double x, int w, int d);
  void i(long long v, int w);
  void end() { end_line(); }

 private:
  std::string& out_;
  int scale_ = 0;
};

}  // namespace dk
