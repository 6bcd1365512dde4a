#include "model/thermochemistry.h"

#include <cmath>

#include "model/constants.h"

namespace dk::model {

double shomate_enthalpy(const ShomateRecord& f, double t) {
  const double t2 = pow2(t), t3 = pow3(t), t4 = pow4(t);
  return f[0] + f[2] * t + f[3] * t2 / 2 + f[4] * t3 / 3 + f[5] * t4 / 4 - f[6] / t + f[7] - f[9];
}

double shomate_entropy(const ShomateRecord& f, double t, double ln_t) {
  const double t2 = pow2(t), t3 = pow3(t);
  return f[2] * ln_t + f[3] * t + f[4] * t2 / 2 + f[5] * t3 / 3 - f[6] / (2 * t2) + f[8];
}

Thermochemistry thermochemistry(double TEMP) {
  const double t = TEMP / 1000;
  const double ln_t = std::log(t);
  const double hO2 = shomate_enthalpy(O2THERMO, t), sO2 = shomate_entropy(O2THERMO, t, ln_t);

  const double dHMgO = shomate_enthalpy(MGTHERMO, t) + hO2 / 2 - shomate_enthalpy(MGOTHERMO, t);
  const double dSMgO =
      shomate_entropy(MGTHERMO, t, ln_t) + sO2 / 2 - shomate_entropy(MGOTHERMO, t, ln_t);
  const double dHFeO = shomate_enthalpy(FETHERMO, t) + hO2 / 2 - shomate_enthalpy(FEOTHERMO, t);
  const double dSFeO =
      shomate_entropy(FETHERMO, t, ln_t) + sO2 / 2 - shomate_entropy(FEOTHERMO, t, ln_t);
  const double dHNa2O =
      2 * shomate_enthalpy(NATHERMO, t) + hO2 / 2 - shomate_enthalpy(NA2OTHERMO, t);
  const double dSNa2O =
      2 * shomate_entropy(NATHERMO, t, ln_t) + sO2 / 2 - shomate_entropy(NA2OTHERMO, t, ln_t);

  Thermochemistry th;
  th.DGMGO = dHMgO - t * dSMgO;  // t dS: J/(mol K) times K/1000 gives kJ/mol
  th.DGFEO = dHFeO - t * dSFeO;
  th.DGNA2O = dHNa2O - t * dSNa2O;
  const double RT = (R / 1000) * TEMP;
  th.KFEKMG = std::exp((th.DGMGO - th.DGFEO) / RT);
  th.KNAKMG = std::exp((th.DGMGO - th.DGNA2O / 2) / RT);
  return th;
}

}  // namespace dk::model
