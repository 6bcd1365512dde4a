// libFuzzer target: the input reader on arbitrary bytes.
//
// Whatever the bytes, read_input_fields either fills the 37 fields or throws the one
// failure of the reader, a READ on unit 11 with the input/output layer's own text
// "Attempt to read past end of file" or "Illegal character in numeric input". Any other
// exception, a crash or a sanitizer report is a finding. Two more properties hold for
// every input and are checked on the way:
//   - carriage returns are dropped wherever they are, so the bytes without them read to
//     the same fields, bit for bit, or fail with the same message;
//   - the first reading (with a console) reads what the silent second reading reads and
//     prints one console line after each of fields 9, 10 and 37 that it reached.
//   - the fields and the failure agree with a second reader written here from the
//     reading rules, which recognises the number forms with a regular expression instead
//     of scanning them character by character;
//   - the input check reads the same fields, or fails with the reader's message, and its
//     report can be made for every input.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "app/options.h"
#include "core/console.h"
#include "core/input_fields.h"
#include "core/io_failure.h"
#include "core/run_record.h"
#include "input/input_reader.h"
#include "run/value_check.h"

namespace {

[[noreturn]] void fail(const char* what, std::string_view bytes) {
  std::fprintf(stderr, "input reader fuzzer: %s (%zu input bytes)\n", what, bytes.size());
  std::abort();
}

// The outcome of one reading: the 37 field values as bit patterns, or the failure text.
struct Outcome {
  bool ok = false;
  std::string message;
  std::uint64_t bits[dk::kInputFieldCount] = {};
  std::size_t console_lines = 0;
};

Outcome read(std::string_view bytes, bool with_console, double fill) {
  Outcome out;
  dk::RunRecord rec;
  for (const dk::InputField& field : dk::kInputFields)
    if (field.member != nullptr) rec.*field.member = fill;
  dk::StringConsole console;
  try {
    dk::read_input_fields(bytes, rec, with_console ? &console : nullptr);
    out.ok = true;
  } catch (const dk::IoFailure& failure) {
    if (std::strcmp(failure.statement, "READ") != 0) fail("failure is not a READ", bytes);
    if (failure.unit != dk::kUnitInput) fail("failure is not on unit 11", bytes);
    if (failure.system) fail("failure reported as a system error", bytes);
    out.message = failure.what();
    if (out.message != dk::kReadPastEnd && out.message != dk::kIllegalCharacter)
      fail("unexpected failure text", bytes);
  } catch (...) {
    fail("exception other than IoFailure", bytes);
  }
  for (std::size_t k = 0; k < dk::kInputFieldCount; ++k) {
    const dk::InputField& field = dk::kInputFields[k];
    if (out.ok && field.member != nullptr)
      out.bits[k] = std::bit_cast<std::uint64_t>(rec.*field.member);
  }
  for (char c : console.text) out.console_lines += c == '\n';
  if (!with_console && !console.text.empty()) fail("silent reading printed", bytes);
  return out;
}

bool same_fields(const Outcome& a, const Outcome& b) {
  if (a.ok != b.ok || a.message != b.message) return false;
  for (std::size_t k = 0; k < dk::kInputFieldCount; ++k)
    if (a.bits[k] != b.bits[k]) return false;
  return true;
}

// The second reader. Null values are reported as such; fields 26 and 36 are kept too.
struct Expected {
  bool ok = false;
  std::string message;
  double value[dk::kInputFieldCount] = {};
  bool null[dk::kInputFieldCount] = {};
};

struct Illegal {};

// A value cut out of its line: infinity or NaN by its first character after the sign;
// otherwise sign, digits with at most one point, and an exponent of E or D (either case)
// with an optional sign, or of a sign alone, followed by digits. No digit before the
// exponent reads as zero. The form is matched with each run of digits shrunk to one
// digit, which keeps the expression's work small on long values.
double convert(const std::string& v) {
  static const std::regex form("[+-]?0?\\.?0?(?:(?:[EeDd][+-]?|[+-])0)?");
  const bool negative = !v.empty() && v[0] == '-';
  const std::size_t lead = !v.empty() && (v[0] == '+' || v[0] == '-') ? 1 : 0;
  if (lead < v.size()) {
    const char c = v[lead];
    if (c == 'I' || c == 'i') return negative ? -HUGE_VAL : HUGE_VAL;
    if (c == 'N' || c == 'n') return negative ? -std::nan("") : std::nan("");
  }
  std::string shrunk;
  for (std::size_t i = 0; i < v.size(); ++i) {
    const bool digit = v[i] >= '0' && v[i] <= '9';
    if (!digit)
      shrunk += v[i];
    else if (i == 0 || !(v[i - 1] >= '0' && v[i - 1] <= '9'))
      shrunk += '0';
  }
  if (!std::regex_match(shrunk, form)) throw Illegal{};
  const std::size_t exponent = v.find_first_of("EeDd+-", lead);
  const std::string mantissa = v.substr(0, exponent);
  if (mantissa.find_first_of("0123456789") == std::string::npos) return negative ? -0.0 : 0.0;
  std::string text = mantissa;
  if (exponent != std::string::npos) {
    const bool letter = v[exponent] != '+' && v[exponent] != '-';
    text += "e" + v.substr(letter ? exponent + 1 : exponent);
  }
  return std::strtod(text.c_str(), nullptr);
}

Expected read_by_rules(std::string_view bytes) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < bytes.size();) {
    const std::size_t nl = bytes.find('\n', start);
    const std::size_t end = nl == std::string_view::npos ? bytes.size() : nl;
    std::string line;
    for (std::size_t i = start; i < end; ++i)
      if (bytes[i] != '\r') line += bytes[i];
    lines.push_back(line);
    start = end + 1;
  }
  Expected out;
  std::size_t next = 0;
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  try {
    for (std::size_t k = 0; k < dk::kInputFieldCount; ++k) {
      if (next >= lines.size()) throw std::string(dk::kReadPastEnd);
      const std::string* line = &lines[next++];
      std::size_t col = 0;
      for (;;) {
        while (col < line->size() && blank((*line)[col])) ++col;
        if (col == line->size()) {
          if (next >= lines.size()) throw std::string(dk::kReadPastEnd);
          line = &lines[next++];
          col = 0;
          continue;
        }
        if ((*line)[col] == ',' || (*line)[col] == '/') {
          out.null[k] = true;
          break;
        }
        const std::size_t end = line->find_first_of(" \t,/", col);
        const std::string v =
            line->substr(col, end == std::string::npos ? std::string::npos : end - col);
        const std::size_t digits = v.find_first_not_of("0123456789");
        if (digits != 0 && digits != std::string::npos && v[digits] == '*') {
          col += digits + 1;  // repeat prefix: scan again after the asterisk
          continue;
        }
        try {
          out.value[k] = convert(v);
        } catch (const Illegal&) {
          throw std::string(dk::kIllegalCharacter);
        }
        break;
      }
    }
    out.ok = true;
  } catch (const std::string& message) {
    out.message = message;
  }
  return out;
}

bool same_double(double a, double b) {
  if (std::isnan(a) || std::isnan(b))
    return std::isnan(a) && std::isnan(b) && std::signbit(a) == std::signbit(b);
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

void compare_with_rules(std::string_view bytes, const Outcome& got) {
  const Expected want = read_by_rules(bytes);
  if (want.ok != got.ok || want.message != got.message)
    fail(want.ok                       ? "reader failed where the rules read every field"
         : want.message == got.message ? "reader read what the rules reject"
                                       : "reader failed with the other message",
         bytes);
  if (!want.ok) return;
  for (std::size_t k = 0; k < dk::kInputFieldCount; ++k) {
    if (dk::kInputFields[k].member == nullptr) continue;
    const double value = want.null[k] ? 0.0 : want.value[k];
    if (!same_double(value, std::bit_cast<double>(got.bits[k]))) {
      std::fprintf(stderr, "field %zu: reader %a, rules %a\n", k + 1,
                   std::bit_cast<double>(got.bits[k]), value);
      fail("reader and rules read a field differently", bytes);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  const Outcome silent = read(bytes, false, 0.0);
  const Outcome first = read(bytes, true, 0.0);
  if (!same_fields(silent, first)) fail("console changes what is read", bytes);
  if (silent.ok && first.console_lines != 3)
    fail("complete reading without its three lines", bytes);
  if (first.console_lines > 3) fail("more than three console lines", bytes);
  compare_with_rules(bytes, silent);

  try {
    const dk::InputListing listing = dk::check_input(bytes);
    if (!silent.ok) fail("the check reads a file that the reader refuses", bytes);
    for (std::size_t k = 0; k < dk::kInputFieldCount; ++k) {
      const dk::InputField& f = dk::kInputFields[k];
      if (f.member != nullptr &&
          std::bit_cast<std::uint64_t>(listing.record.*f.member) != silent.bits[k])
        fail("the check reads another value", bytes);
    }
  } catch (const dk::InputError& e) {
    if (silent.ok) fail("the check refuses a file that the reader reads", bytes);
    if (e.reader_message != silent.message) fail("the check gives another message", bytes);
  }
  (void)dk::check_report("fuzz.dat", bytes);

  // Null values keep what the record held; every other field is the file's value.
  if (silent.ok) {
    const Outcome refilled = read(bytes, false, 1.25);
    for (std::size_t k = 0; k < dk::kInputFieldCount; ++k) {
      if (dk::kInputFields[k].member == nullptr) continue;
      const bool kept = refilled.bits[k] == std::bit_cast<std::uint64_t>(1.25) &&
                        silent.bits[k] == std::bit_cast<std::uint64_t>(0.0);
      if (!kept && refilled.bits[k] != silent.bits[k]) fail("field depends on the record", bytes);
    }
  }

  if (bytes.find('\r') != std::string_view::npos) {
    std::string stripped;
    for (char c : bytes)
      if (c != '\r') stripped.push_back(c);
    if (!same_fields(silent, read(stripped, false, 0.0)))
      fail("carriage returns change what is read", bytes);
  }
  return 0;
}
