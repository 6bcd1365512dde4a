// The unit and a one-line meaning of every named quantity that a user sees: the input
// fields and the quantities of the result tables. One table for every program and module
// that prints them (the input check, the sweep's --columns).
#pragma once

#include <span>
#include <string_view>

namespace dk {

struct QuantityInfo {
  std::string_view name;     // the quantity's name, as in the run record and the tables
  std::string_view unit;     // ASCII: "K", "bar", "mol/(cm^2 s)"; "1" for a pure number
  std::string_view meaning;  // one line, no final full stop
};

// Every entry, input fields first in file order, then the result quantities in the order
// of evap_output.dat and the four further sweep columns.
std::span<const QuantityInfo> quantity_infos();

// The entry of that name (exact), or nullptr.
const QuantityInfo* find_quantity_info(std::string_view name);

}  // namespace dk
