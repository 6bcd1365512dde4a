// Quantities of the diffusion-ablation model, from the run record after the oxygen
// estimate (nothing printed).
//   supply fluxes   J*ABLATE = (DRDT n X) / VMELT, n atoms of the element per oxide
//                   (Na and Al: (DRDT 2) X); oxygen (XOREL DRDT) / VMELT
//   flux ratios     JSIJMG = JSI28/JMG24, JFEJMG = JFE54/JMG24, JNAJMG = JNA/JMG24
//   fractionations  FRAC* = J / J*ABLATE; heavy isotopes FRAC * ALPHAACT*
//   melt diffusion  E = exp(-300000.0 / (R TEMP)) with R TEMP formed first;
//                   DMELTMG = (NUSSELTMULT 826.0) E (also Fe, Ca),
//                   DMELTSI = (NUSSELTMULT 344.5) E (also Na, Al, O), cm^2/s;
//                   heavy isotopes (m_light/m_heavy)^BETA times the light value
//   Peclet numbers  (DRDT RADIUS) / D
#pragma once

#include "core/run_record.h"

namespace dk {

// Light/heavy mass ratios (plain ratios, not square roots), as the doubles of the quotients
// 23.985/24.98584, 27.976927/28.976495, 53.939609/55.9349363 and 15.9949/17.99916.
inline constexpr double kMassRatioMg = 0.9599437121185439;
inline constexpr double kMassRatioSi = 0.9655041784729312;
inline constexpr double kMassRatioFe = 0.9643277094426583;
inline constexpr double kMassRatioO = 0.8886470257500906;

void ablation_quantities(RunRecord& rec);

}  // namespace dk
