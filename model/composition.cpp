#include "model/composition.h"

#include <cmath>

#include "model/constants.h"

namespace dk::model {

OxideArray mole_fractions(const OxideArray& w) {
  OxideArray x;
  double s = 0.0;
  for (int i = 0; i < 6; ++i) {
    x[i] = (w[i] / 100) / MOLWT[i];
    s = s + x[i];
  }
  for (int i = 0; i < 6; ++i) x[i] = x[i] / s;
  return x;
}

double iron_wustite_offset(double PO2, double PTOTAL, double TEMP) {
  const double log10_po2 = std::log(PO2) * 0.4342944819032518;
  return log10_po2 - (6.702 - 27489 / TEMP + 0.054999999701976776 * (PTOTAL - 1) / TEMP);
}

double oxygen_pressure(double PH2, double PTOTAL, double TEMP, Console* console) {
  double PO2 = 3.84699e-16 / (PH2 + 1.74554e-08);
  if (PH2 < PH2_HYDROGEN_FREE) {
    PO2 = 0.3 * PTOTAL;
    if (console) {
      const double DIW = iron_wustite_offset(PO2, PTOTAL, TEMP);
      console->line({"PO2 = ", PO2, "bar"});
      console->line({"DIW = ", DIW});
    }
  }
  return PO2;
}

}  // namespace dk::model
