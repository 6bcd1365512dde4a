// Reading the texts of options and path tables: blanks and quoting in messages (the
// numbers are core/number_text.h's option_number).
#pragma once

#include <string>
#include <string_view>

namespace dk::evolve {

// Without the blanks (and a carriage return) at either end.
std::string_view trim(std::string_view s);
// 'text', as the messages quote what was given.
std::string quoted(std::string_view s);

}  // namespace dk::evolve
