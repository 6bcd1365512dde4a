/*
 * Rebuilds a command line as one string a POSIX shell splits into the same words, and turns the
 * --format value into its enum.
 */
#include "table/table_description.h"

#include <array>

#include "core/command_line.h"
#include "core/program_exit.h"

namespace dk::table {

std::string command_line_text(int argc, const char* const* argv) {
  std::string text;
  for (int i = 0; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (i > 0) text += ' ';
    // An empty word must be quoted too, or it would vanish between the blanks.
    const bool plain = !word.empty() && word.find_first_not_of(
                                            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                            "0123456789-_=:,./+@%") == std::string_view::npos;
    if (plain) {
      text += word;
      continue;
    }
    text += '\'';
    // Single quotes cannot hold one, so the string closes, adds \' and reopens: it's becomes
    // 'it'\''s'.
    for (char c : word) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    text += '\'';
  }
  return text;
}

TableFormat parse_table_format(std::string_view value) {
  if (value == "csv") return TableFormat::Csv;
  if (value == "netcdf") return TableFormat::Netcdf;
  constexpr std::array<std::string_view, 2> kNames = {"csv", "netcdf"};
  throw BadInput("--format takes csv or netcdf, not '" + message_text(value) + "'" +
                 did_you_mean(value, kNames));
}

}  // namespace dk::table
