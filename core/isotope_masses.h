// Atomic masses of the Mg, Si and O isotopes, u: the masses of the exponential (kinetic)
// mass law that links a melt's three-isotope ratios (26Mg/24Mg to 25Mg/24Mg, 30Si/28Si to
// 29Si/28Si), in one place for the trajectory's columns and the validation page's
// conversions (examples/validation/validation.py reads them through the Python module).
//
// Source: the Atomic Mass Evaluation (M. Wang et al., Chinese Physics C), to the eight
// decimals that docs/validation.md quotes. Not the model's molar masses (input lines 27 to
// 37), which are the program's inputs and keep their own values.
#pragma once

#include <array>
#include <string_view>

namespace dk {

inline constexpr double kMass24Mg = 23.98504170;
inline constexpr double kMass25Mg = 24.98583696;
inline constexpr double kMass26Mg = 25.98259297;
inline constexpr double kMass28Si = 27.97692653;
inline constexpr double kMass29Si = 28.97649466;
inline constexpr double kMass30Si = 29.97377014;
inline constexpr double kMass16O = 15.99491462;

struct IsotopeMass {
  std::string_view isotope;  // "24Mg"
  double mass;               // u
};
// Every mass above by its isotope's name, for front ends that list them.
inline constexpr std::array<IsotopeMass, 7> kIsotopeMasses = {{{"24Mg", kMass24Mg},
                                                               {"25Mg", kMass25Mg},
                                                               {"26Mg", kMass26Mg},
                                                               {"28Si", kMass28Si},
                                                               {"29Si", kMass29Si},
                                                               {"30Si", kMass30Si},
                                                               {"16O", kMass16O}}};

}  // namespace dk
