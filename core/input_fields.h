// The 37 lines of evap_input.dat, in file order, with the run-record field each fills.
#pragma once

#include <array>
#include <string_view>

#include "core/run_record.h"

namespace dk {

inline constexpr int kInputFieldCount = 37;

struct InputField {
  int line;                   // 1 .. 37
  std::string_view name;      // the quantity's name; empty for the two unused lines
  double RunRecord::*member;  // nullptr for lines 26 and 36 (read and discarded)
};

extern const std::array<InputField, kInputFieldCount> kInputFields;

// The field of the given name, or nullptr.
const InputField* find_input_field(std::string_view name);

}  // namespace dk
