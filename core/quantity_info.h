// The unit and a one-line meaning of every named quantity that a user sees: the input
// fields, the quantities of the result tables and the other quantities of the run record.
// One table for every program and module that prints them (the input check, the sweep's
// --columns, which lists only its table's columns, the Python module's record).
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
// of evap_output.dat, the four further sweep columns, and the run record's other
// quantities in its order.
std::span<const QuantityInfo> quantity_infos();

// The entry of that name (exact), or nullptr.
const QuantityInfo* find_quantity_info(std::string_view name);

}  // namespace dk
