// The six oxides of the melt and the order of every per-oxide array: MgO, SiO2, FeO, Na2O,
// CaO, Al2O3 (index 0 to 5).
#pragma once

#include <array>

namespace dk {

// The oxides in the order of every per-oxide array (XMELT, VOXIDE, the molar masses ...):
// XMELT[MGO] is the mole fraction of MgO.
enum Oxide : int { MGO, SIO2, FEO, NA2O, CAO, AL2O3 };
inline constexpr int kOxideCount = 6;
using OxideArray = std::array<double, kOxideCount>;

}  // namespace dk
