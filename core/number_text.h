// Numbers written on a command line or in the cells of a table that a program reads (the
// sweep's --set values and case files, the trajectory's options and path files).
//
// One grammar: the number forms of evap_input.dat (core/input_number.h: 1500, 1.5e3,
// 1.5D+03, 1.5+3, .0015, ...) applied to the whole text, blanks, tabs and carriage
// returns around it dropped, and converted to the same double as the input file's reader
// converts them. Refused, unlike on a line of the input file: an empty text and a null
// value (a text that starts with a comma or a slash), a repeat prefix ("3*1500"), any
// character after the number ("2000K", "1.5 2"), a text with no digit ("." or "-").
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace dk {

// An option's value: also refused are the words (INF, NaN, ...) and a value that is not
// finite, such as 1e999.
std::optional<double> option_number(std::string_view text);

// A value for an input field, as a line of evap_input.dat could hold it: the words INF,
// INFINITY and NAN (any case, with a sign) read as the input file reads them, infinity
// and NaN; any other value as option_number reads it, overflow to infinity included.
std::optional<double> field_value_number(std::string_view text);

// A count or an index: decimal digits only, no sign, at most 2^64 - 1.
std::optional<std::uint64_t> whole_number(std::string_view text);

}  // namespace dk
