// The number forms of evap_input.dat, converted as the program's reader converts them.
//
// Number forms: 1500, 1500., 1.5e3, 1.5D+03, 15E2 and 1.5+3 all read as 1500; .0015 and
// 1.5-3 as 0.0015; a value with no digit before its exponent (a lone point) as zero with
// its sign; a value whose first character after the sign is I or N as infinity or NaN.
// The decimal text is converted to the nearest double.
#pragma once

#include <string_view>

namespace dk {

// Converts one value (already cut out of its line) by the rules above.
// Throws IoFailure(READ, 11, "Illegal character in numeric input").
double parse_input_number(std::string_view value);

}  // namespace dk
