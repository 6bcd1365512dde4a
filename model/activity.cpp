#include "model/activity.h"

#include <cmath>

#include "model/constants.h"

namespace dk::model {

CationFractions cation_fractions(const OxideArray& x) {
  const double n = x[1] + x[0] + x[2] + 2 * x[3] + x[4] + 2 * x[5];
  return {x[0] / n, x[1] / n, x[2] / n, 2 * x[3] / n, x[4] / n, 2 * x[5] / n};
}

Activities activities(const OxideArray& x, double TEMP, double ACTMGO) {
  Activities a;
  a.c = cation_fractions(x);
  const CationFractions& c = a.c;
  a.ACTFEO = std::exp((120972 * pow2(c.Fe) + 79492 * pow2(c.Ca) + 282789 * c.Ca * c.Mg +
                       192553 * c.Al * c.Si + 0.99579 * c.Na - 18994) /
                      (R * TEMP));
  a.ACTNA2O = 0.001;
  a.AFEO = x[2] * a.ACTFEO;
  a.ANAO05 = c.Na * 0.001;
  a.AMGO = x[0] * ACTMGO;
  return a;
}

}  // namespace dk::model
