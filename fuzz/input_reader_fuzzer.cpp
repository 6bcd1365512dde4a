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
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "driver/console.h"
#include "driver/input_fields.h"
#include "driver/input_reader.h"
#include "driver/io_failure.h"
#include "driver/run_record.h"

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
    if (out.ok && field.member != nullptr) out.bits[k] = std::bit_cast<std::uint64_t>(rec.*field.member);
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  const Outcome silent = read(bytes, false, 0.0);
  const Outcome first = read(bytes, true, 0.0);
  if (!same_fields(silent, first)) fail("console changes what is read", bytes);
  if (silent.ok && first.console_lines != 3) fail("complete reading without its three lines", bytes);
  if (first.console_lines > 3) fail("more than three console lines", bytes);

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
