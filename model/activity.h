// Melt activity model.
//
// Cation fractions on a single-cation basis (Na2O and Al2O3 count twice):
//   N = X(SiO2) + X(MgO) + X(FeO) + 2 X(Na2O) + X(CaO) + 2 X(Al2O3), c(i) = n_cation(i) X(i) / N.
// Regular-solution FeO activity coefficient (coefficients in J/mol; 0.99579 multiplies
// the Na term as written, it is of order one):
//   ACTFEO = exp((120972 cFe^2 + 79492 cCa^2 + 282789 cCa cMg + 192553 cAl cSi
//                 + 0.99579 cNa - 18994) / (R TEMP))
// ACTNA2O is the constant 0.001. The activities used by the Fe and Na fluxes are
// a(FeO) = X(FeO) ACTFEO, a(NaO0.5) = c(Na) 0.001, a(MgO) = X(MgO) ACTMGO.
#pragma once

#include "core/run_record.h"

namespace dk::model {

struct CationFractions {
  double Mg, Si, Fe, Na, Ca, Al;
};

struct Activities {
  CationFractions c;
  double ACTFEO;
  double ACTNA2O;
  double AFEO;    // a(FeO)
  double ANAO05;  // a(NaO0.5)
  double AMGO;    // a(MgO)
};

CationFractions cation_fractions(const OxideArray& x);
Activities activities(const OxideArray& x, double TEMP, double ACTMGO);

}  // namespace dk::model
