// What every program's command line shares: an option's inline value, the nearest of a
// set of names for a "did you mean", and the reading of a file that an option names.
//
// The grammar of numbers is core/number_text.h; the exit statuses core/program_exit.h.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace dk {

// "--name=value" as the option "--name" and its inline value "value" (which may be
// empty); any other argument as itself without a value.
struct OptionText {
  std::string_view name;
  std::optional<std::string_view> value;
};
OptionText split_option(std::string_view arg);

// The edit distance of two words, letters compared in upper case: the fewest insertions,
// deletions, changes of a letter and swaps of two neighbouring letters that make one the
// other (the restricted Damerau-Levenshtein distance, or optimal string alignment: no
// letter is edited again once swapped).
std::size_t edit_distance(std::string_view a, std::string_view b);

// The name of `names` nearest to `name` by edit_distance (the first of equals); empty for
// no names.
std::string_view nearest_name(std::string_view name, std::span<const std::string_view> names);

// The nearest of `names` when it is within a third of the longer word's letters (at least
// one letter) of `name`, else "".
std::string_view close_name(std::string_view name, std::span<const std::string_view> names);

// "; did you mean NAME?" for close_name, else "".
std::string did_you_mean(std::string_view name, std::span<const std::string_view> names);

// Text from the user (a name, a value, a path, a line of a file) as a message quotes it:
// control bytes (below 0x20 and 0x7F) and bytes that are not part of valid UTF-8 as \xNN
// (upper-case hex), at most kMessageTextLength characters (an escape counts as one), then
// "…" when more followed.
inline constexpr std::size_t kMessageTextLength = 200;
std::string message_text(std::string_view text);

// 'text' as a message quotes it: message_text between single quotes.
std::string quoted_text(std::string_view text);

// Without the blanks, tabs and carriage returns at either end.
std::string_view trim_blanks(std::string_view s);

// A cell of a CSV table as the programs read one (cases files, path files): blanks around
// it and one pair of double quotes around it dropped.
std::string_view csv_cell(std::string_view cell);

// The whole file at `path`, which a program's option names as `what` ("input file",
// "base file", "path file", ...). Throws BadInput (core/program_exit.h):
//   cannot open WHAT 'PATH': the system's reason
//   cannot read WHAT 'PATH': the system's reason
//   cannot read WHAT 'PATH': larger than 64 MiB   (kInputFileLimit, core/io_failure.h)
std::string load_named_file(const std::string& path, std::string_view what);

}  // namespace dk
