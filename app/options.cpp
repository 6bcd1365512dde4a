#include "app/options.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/program.h"
#include "core/command_line.h"
#include "core/decimal_digits.h"
#include "core/io_failure.h"
#include "core/output_file.h"
#include "core/program_exit.h"
#include "core/quantity_info.h"
#include "input/input_reader.h"
#include "run/value_check.h"

#ifndef DK_VERSION
#error "DK_VERSION must be defined by the build"
#endif

namespace dk {
namespace {

std::string padded(std::string_view s, std::size_t width) {
  std::string out(s);
  if (out.size() < width) out.append(width - out.size(), ' ');
  return out;
}

void put(int fd, const std::string& text) { (void)write_all(fd, text.data(), text.size()); }

// An option's answer on standard output and its status; an answer that cannot be written
// is a failure: one line on standard error and status 255.
int answer(const std::string& text, int status) {
  if (const int err = write_all(1, text.data(), text.size()); err != 0) {
    print_error("dravenkoltar", std::string("cannot write standard output: ") + std::strerror(err));
    return kExitIoFailure;
  }
  return status;
}

}  // namespace

CheckReport check_report(std::string_view path, std::string_view bytes) {
  std::string out;
  InputListing listing;
  try {
    listing = check_input(bytes);
  } catch (const InputError& e) {
    out += std::string(path) + ": not an input file\n";
    out += "error: line " + std::to_string(e.line) + ", field " + e.field;
    if (!e.text.empty()) out += ": " + printable(e.text);
    out += "\n  " + e.detail + "\n  the run stops with: " + e.reader_message + "\n";
    return {out, kExitUsage};
  }
  out += "line  " + padded("field", 13) + padded("unit", 7) + padded("value", 24) + "text\n";
  for (const FieldReading& r : listing.fields) {
    char line[8];
    std::snprintf(line, sizeof line, "%4d", r.line);
    const QuantityInfo* q = find_quantity_info(r.field->name);
    const std::string value = r.value ? shortest_text(*r.value) : std::string("(null)");
    out += std::string(line) + "  " + padded(field_display_name(*r.field), 13) +
           padded(q != nullptr ? q->unit : "-", 7) + padded(value, 24) + printable(r.text) + "\n";
  }
  for (const InputWarning& w : listing.warnings) {
    out += "warning: line " + std::to_string(w.line);
    if (!w.field.empty()) out += ", " + w.field;
    out += ": " + w.message + "\n    " + printable(w.text) + "\n";
  }
  const std::size_t n = listing.warnings.size();
  if (n == 0) {
    out += std::string(path) + ": no warnings\n";
    return {out, kExitCheckClean};
  }
  out += std::string(path) + ": " + std::to_string(n) + (n == 1 ? " warning\n" : " warnings\n");
  return {out, kExitCheckWarnings};
}

std::string usage_text() {
  return "Usage: dravenkoltar\n"
         "       dravenkoltar --check [FILE]\n"
         "       dravenkoltar --help | --version\n"
         "\n"
         "With no argument: runs the evaporation model on evap_input.dat in the working\n"
         "directory and writes the console report, evap_output.dat and the eleven\n"
         "ablateinput*.dat files there.\n"
         "\n"
         "  --check [FILE]  reads FILE (default evap_input.dat) as the run would and lists\n"
         "                  every field with its line, unit, value and text, then warns of\n"
         "                  likely mistakes; writes no file. Status 0 when clean, 1 with\n"
         "                  warnings, 2 when FILE is not an input file\n"
         "  --help          this text\n"
         "  --version       the version and what the program was built with\n";
}

std::string version_text() {
  std::string v = "dravenkoltar " DK_VERSION "\n";
#if defined(__clang__)
  v += "compiler: Clang " __clang_version__ "\n";
#elif defined(__GNUC__)
  v += "compiler: GCC " __VERSION__ "\n";
#endif
#if defined(__GLIBC__)
  v += "C library: GNU C Library " + std::to_string(__GLIBC__) + "." +
       std::to_string(__GLIBC_MINOR__) + "\n";
#endif
  return v;
}

int run_options(const std::vector<std::string>& args) {
  auto usage_error = [](const std::string& message) {
    put(2, "dravenkoltar: " + message + "\n" + usage_text());
    return kExitUsage;
  };
  const std::string& a = args.front();
  if (a == "--help" || a == "-h") {
    if (args.size() > 1) return usage_error("--help takes no argument");
    return answer(usage_text(), 0);
  }
  if (a == "--version") {
    if (args.size() > 1) return usage_error("--version takes no argument");
    return answer(version_text(), 0);
  }
  if (a == "--check") {
    if (args.size() > 2) return usage_error("--check takes at most one file");
    const std::string path = args.size() == 2 ? args[1] : std::string(kInputFileName);
    FileInputSource source(path);
    std::optional<std::string> bytes;
    try {
      bytes = source.load();
    } catch (const IoFailure& f) {
      return answer(path + ": cannot read: " + f.what() + "\n", kExitUsage);
    }
    if (!bytes) {
      return answer(path + ": cannot open: " + std::strerror(errno) + "\n", kExitUsage);
    }
    const CheckReport report = check_report(path, *bytes);
    return answer(report.text, report.status);
  }
  std::string hint;
  if (a.starts_with("--")) {
    // The options' names without their dashes, as the tools suggest theirs.
    const std::string_view names[] = {"check", "help", "version"};
    hint = did_you_mean(std::string_view(a).substr(2), names);
    if (!hint.empty()) hint.insert(hint.find("mean ") + 5, "--");
  }
  return usage_error("unknown argument '" + printable(a) + "'" + hint);
}

}  // namespace dk
