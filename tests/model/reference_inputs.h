// The model tests' reference call of SHRINKO2.
#pragma once

#include "model/shrinko2.h"

namespace dk::test {

// The reference case: a 0.25 cm sphere of 10 MgO, 45 SiO2, 10 FeO, 5 Na2O, 20 CaO, 10 Al2O3
// wt% at 2000 K in 1 bar of gas holding 1e-4 bar of H2 (molar mass 2.016), every
// evaporation coefficient, ACTMGO and every multiplier 1, light-isotope masses. It is also
// the 24Mg evaluation of the golden run reference-h2.
inline ShrinkInputs reference_inputs() {
  return ShrinkInputs{.RADIUS = 0.25,
                      .WTMGO = 10.0,
                      .WTSIO2 = 45.0,
                      .WTFEO = 10.0,
                      .WTNA2O = 5.0,
                      .WTCAO = 20.0,
                      .WTAL2O3 = 10.0,
                      .TEMP = 2000.0,
                      .PTOTAL = 1.0,
                      .PH2 = 1e-4,
                      .MASSGAS = 2.016,
                      .GAMMAMG = 1.0,
                      .GAMMASIO = 1.0,
                      .GAMMACA = 1.0,
                      .GAMMAAL = 1.0,
                      .ACTMGO = 1.0,
                      .MULTMG = 1.0,
                      .MULTSI = 1.0,
                      .MULTCA = 1.0,
                      .MULTAL = 1.0,
                      .MULTALO = 1.0,
                      .MULTAL3 = 1.0,
                      .MASSMG = 23.98504,
                      .MASSSIO = 43.97593,
                      .MASSFE = 53.939609,
                      .MASSNA = 22.98977,
                      .MASSCA = 40.078,
                      .MASSAL = 26.98154,
                      .MASSALO = 42.98,
                      .MASSAL3 = 69.96};
}

}  // namespace dk::test
