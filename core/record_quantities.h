// Every quantity of the run record under its name: the input fields, the copies taken
// before the first evaluation, the outputs of the last evaluation, the isotope sections,
// the oxygen estimate and the diffusion-model quantities, in the order run_record.h
// declares them. The oxide arrays give one entry per oxide, XMELT_MGO .. XMELT_AL2O3 and
// VOXIDE_MGO .. VOXIDE_AL2O3, as the report and the sweep's table name them.
//
// Callers that hand out a whole record by name (the Python module) use this table; a
// member added to RunRecord without an entry here fails the test that counts them.
#pragma once

#include <array>
#include <string_view>

#include "core/quantity.h"

namespace dk {

struct NamedQuantity {
  std::string_view name;
  Quantity quantity;
};

// One entry per double of the record.
inline constexpr std::size_t kRecordQuantityCount = sizeof(RunRecord) / sizeof(double);
extern const std::array<NamedQuantity, kRecordQuantityCount> kRecordQuantities;

// The entry of that name (exact, upper case), or nullptr.
const NamedQuantity* find_record_quantity(std::string_view name);

}  // namespace dk
