// A reference to one named quantity of the run record: a scalar, or one element of a
// six-element oxide array.
#pragma once

#include "core/run_record.h"

namespace dk {

struct Quantity {
  constexpr Quantity() = default;
  constexpr Quantity(double RunRecord::*scalar) : scalar(scalar) {}
  constexpr Quantity(OxideArray RunRecord::*array, int index) : array(array), index(index) {}

  double get(const RunRecord& r) const { return scalar ? r.*scalar : (r.*array)[index]; }

  double RunRecord::*scalar = nullptr;
  OxideArray RunRecord::*array = nullptr;
  int index = 0;
};

}  // namespace dk
