// Oxygen estimate: no model evaluation of its own, only sums over the run record.
//   JO     = 2 JSI28 + JMG24 + JCA24 + JAL24 + JFE56 + 0.5 JNA      oxygen atoms leaving
//   JGASO2 = 1.5 JSI28 + 1.5 JMG24 + 1.5 JCA24 + 1.75 JAL + 1.5 JFE56 + 1.25 JNA
//            (each species plus half its freed oxygen, as O2; JAL and JNA of the 56Fe run)
//   XOREL  = 2/3 X(SiO2) + 0.5 X(MgO) + 0.5 X(CaO) + 0.6 X(Al2O3) + 0.5 X(FeO) + 1/3 X(Na2O)
//   f = (FACTORSI28 + FACTORMG24) 0.5, S = 1 - f
//   ALPHAACTO = (DRATIOSI - 1) S + (1 + (1 - S)(ALPHAFREEO - 1))
// Sums run left to right as written; 1 - S is formed from S, not taken from f.
#pragma once

#include "core/console.h"
#include "core/run_record.h"

namespace dk {

// Sets JO, JGASO2, XOREL, ALPHAACTO and prints the oxygen section.
void estimate_oxygen(RunRecord& rec, Console* console);

// The actual 18O/16O factor from the two light factors, DRATIOSI and ALPHAFREEO.
double actual_alpha_oxygen(double FACTORSI28, double FACTORMG24, double DRATIOSI,
                           double ALPHAFREEO);

}  // namespace dk
