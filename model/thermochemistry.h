// Shomate thermochemistry of MgO, FeO and Na2O vaporisation.
//
// With t = TEMP / 1000 and a record f1 .. f10 (fields 11, 12 unused):
//   H = f1 + f3 t + f4 t^2/2 + f5 t^3/3 + f6 t^4/4 - f7/t + f8 - f10       kJ/mol
//   S = f3 ln t + f4 t + f5 t^2/2 + f6 t^3/3 - f7/(2 t^2) + f9              J/(mol K)
// (field 2, the standard entropy, is not used: S takes G, field 9).
// Reactions: MgO(l) -> Mg + 1/2 O2, FeO(l) -> Fe + 1/2 O2, Na2O(l) -> 2 Na + 1/2 O2;
//   dH = H(products) - H(oxide), dS likewise, dG = dH - t dS in kJ/mol.
// Equilibrium-constant ratios, RT = (R/1000) TEMP in kJ/mol:
//   K(Fe)/K(Mg) = exp((dG(MgO) - dG(FeO)) / RT)
//   K(Na)/K(Mg) = exp((dG(MgO) - dG(Na2O)/2) / RT)   (one Na: NaO0.5 -> Na + 1/4 O2)
#pragma once

#include <array>

namespace dk::model {

using ShomateRecord = std::array<double, 12>;

// Field 1 of MGTHERMO is 147.10000610351562, the single-precision value of 147.1, while
// its field 10 is the double 147.1; both are used as stored.
inline constexpr ShomateRecord O2THERMO = {0.0,       205.15,   30.03235,  8.772972,
                                           -3.988133, 0.788313, -0.741599, -11.32468,
                                           236.1663,  0.0,      0.0,       0.0};
inline constexpr ShomateRecord MGTHERMO = {
    147.10000610351562, 148.65, 20.77306, 0.035592, -0.031917, 0.009109,
    0.000461,           140.91, 173.78,   147.1,    0.0,       0.0};
inline constexpr ShomateRecord MGOTHERMO = {-532.61, 48.34,     66.944,   0.0,       0.0, 0.0,
                                            0.0,     -580.9944, 93.74712, -532.6106, 0.0, 0.0};
inline constexpr ShomateRecord FETHERMO = {415.47, 180.49,  11.2925,  6.9897,   -1.1103, 0.1224,
                                           5.6893, 423.538, 206.3591, 415.4716, 0.0,     0.0};
inline constexpr ShomateRecord FEOTHERMO = {-249.53,  75.4,      68.1992,   -4.5e-10,
                                            1.2e-10,  -1.06e-11, -3.09e-10, -281.4326,
                                            137.8377, -249.5312, 0.0,       0.0};
inline constexpr ShomateRecord NATHERMO = {107.3,     153.65,   20.80573,  0.277206,
                                           -0.392086, 0.119634, -0.008879, 101.0386,
                                           178.7095,  107.2999, 0.0,       0.0};
inline constexpr ShomateRecord NA2OTHERMO = {-372.84,  91.61,  104.6, 9.91e-10, -6.02e-10, 1.11e-10,
                                             2.36e-11, -404.0, 218.0, -373.0,   0.0,       0.0};

struct Thermochemistry {
  double DGMGO;   // kJ/mol
  double DGFEO;   // kJ/mol
  double DGNA2O;  // kJ/mol
  double KFEKMG;  // K(Fe)/K(Mg)
  double KNAKMG;  // K(Na)/K(Mg)
};

// Enthalpy (kJ/mol) and entropy (J/(mol K)) of one record at t = TEMP/1000.
double shomate_enthalpy(const ShomateRecord& f, double t);
double shomate_entropy(const ShomateRecord& f, double t, double ln_t);

Thermochemistry thermochemistry(double TEMP);

}  // namespace dk::model
