// Reading the texts of options and path tables: blanks, numbers, quoting in messages.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dk::evolve {

// Without the blanks (and a carriage return) at either end.
std::string_view trim(std::string_view s);
// The whole text, blanks around it and a leading '+' allowed, as one finite number; or
// nullopt.
std::optional<double> parse_finite(std::string_view s);
// 'text', as the messages quote what was given.
std::string quoted(std::string_view s);

}  // namespace dk::evolve
