#include "model/fluxes.h"

#include <cmath>

#include "model/constants.h"

namespace dk::model {

Fluxes fluxes(const FluxInputs& in, const Thermochemistry& th, const Activities& act,
              const GasDiffusion& gas) {
  const OxideArray& X = *in.XMELT;
  const double T = in.TEMP;
  const double A1773 = std::exp(-(1 / T - INV_1773) * EACT / R);
  const double A2000 = std::exp(-(1 / T - 0.0005) * EACT / R);
  const double P12 = std::sqrt(PO2REF_1773 / in.PO2);
  const double P8 = std::sqrt(PO2REF_2000 / in.PO2);

  Fluxes j;
  j.JfMG = (X[0] / XREF_MGO) * in.MULTMG * JREF_MG * A1773 * P12;
  j.JMG = j.JfMG * gas.Mg.f;

  const double JfSiO = in.MULTSI * JREF_SIO * std::exp(-(EACT_SIO / R) * (1 / T - INV_1773)) * P12 *
                       std::exp(8 * (X[1] / XREF_SIO2 - 1));
  j.JSI = JfSiO * gas.SiO.f;

  const double JfFe = std::sqrt(in.MASSMG / in.MASSFE) * (act.AFEO / act.AMGO) * th.KFEKMG * j.JfMG;
  j.JFE = JfFe * gas.Fe.f;

  const double JfNa = std::sqrt(in.MASSMG / in.MASSNA) * (act.ANAO05 / act.AMGO) * th.KNAKMG *
                      std::pow(in.PO2, 0.25) * j.JfMG;
  j.JNA = JfNa * gas.Na.f;

  // Hertz-Knudsen at 2000 K; / 10000 converts mol/(m^2 s) to mol/(cm^2 s).
  const double JfCa = (X[4] / XREF_CAO) *
                      (in.GAMMACA / std::sqrt((in.MASSCA / 1000) * 2 * PI * R * 2000)) * PREF_CA /
                      10000 * in.MULTCA * A2000 * P8;
  j.JCA = JfCa * gas.Ca.f;

  auto aluminium = [&](double M, double p, double mult, const Species& s) {
    const double numerator =
        (in.GAMMAAL / std::sqrt(R * (M / 1000) * 2 * PI * 2000)) * p / 10000 * mult * A2000 * P8;
    const double denominator =
        1 + std::sqrt(R * T / ((M / 1000) * 2 * PI)) * 100 * in.GAMMAAL * in.RADIUS / s.D;
    return (numerator / denominator) * s.f;
  };
  j.JAL = aluminium(in.MASSAL, PREF_AL, in.MULTAL, gas.Al) +
          aluminium(in.MASSALO, PREF_ALO, in.MULTALO, gas.AlO) +
          aluminium(in.MASSAL3, PREF_AL3, in.MULTAL3, gas.Al3);

  j.JTOTAL = j.JMG + j.JSI + j.JFE + j.JNA + j.JCA + 0.5 * j.JAL;
  return j;
}

OxideArray partial_molar_volumes(double TEMP) {
  OxideArray v;
  for (int i = 0; i < 6; ++i) v[i] = VREF[i] + DVDT[i] * (TEMP - 1873);
  return v;
}

double molar_volume(const OxideArray& x, const OxideArray& v) {
  double s = 0.0;
  for (int i = 0; i < 6; ++i) s = s + x[i] * v[i];
  return s;
}

}  // namespace dk::model
