#include "model/fluxes.h"

#include <cmath>

#include "model/constants.h"

namespace dk::model {

Fluxes fluxes(const FluxInputs& in, const Thermochemistry& th, const Activities& act,
              const GasDiffusion& gas) {
  const OxideArray& X = *in.XMELT;
  const double T = in.TEMP;
  const double A1773 = std::exp(-(1 / T - 0.0005640157924421884) * 650000 / R);
  const double A2000 = std::exp(-(1 / T - 0.0005) * 650000 / R);
  const double P12 = std::sqrt(2e-12 / in.PO2);
  const double P8 = std::sqrt(1e-8 / in.PO2);

  Fluxes j;
  j.JfMG = (X[0] / 0.2605) * in.MULTMG * 4.12e-08 * A1773 * P12;
  j.JMG = j.JfMG * gas.Mg.f;

  const double JfSiO = in.MULTSI * 2.7e-08 *
                       std::exp(-(728000.0000000001 / R) * (1 / T - 0.0005640157924421884)) *
                       P12 * std::exp(8 * (X[1] / 0.3628 - 1));
  j.JSI = JfSiO * gas.SiO.f;

  const double JfFe =
      std::sqrt(in.MASSMG / in.MASSFE) * (act.AFEO / act.AMGO) * th.KFEKMG * j.JfMG;
  j.JFE = JfFe * gas.Fe.f;

  const double JfNa = std::sqrt(in.MASSMG / in.MASSNA) * (act.ANAO05 / act.AMGO) * th.KNAKMG *
                      std::pow(in.PO2, 0.25) * j.JfMG;
  j.JNA = JfNa * gas.Na.f;

  // Hertz-Knudsen at 2000 K; / 10000 converts mol/(m^2 s) to mol/(cm^2 s).
  const double JfCa = (X[4] / 0.452) * (in.GAMMACA / std::sqrt((in.MASSCA / 1000) * 2 * PI * R * 2000)) *
                      0.002 / 10000 * in.MULTCA * A2000 * P8;
  j.JCA = JfCa * gas.Ca.f;

  auto aluminium = [&](double M, double p, double mult, const Species& s) {
    const double numerator = (in.GAMMAAL / std::sqrt(R * (M / 1000) * 2 * PI * 2000)) * p /
                             10000 * mult * A2000 * P8;
    const double denominator =
        1 + std::sqrt(R * T / ((M / 1000) * 2 * PI)) * 100 * in.GAMMAAL * in.RADIUS / s.D;
    return (numerator / denominator) * s.f;
  };
  j.JAL = aluminium(in.MASSAL, 3e-05, in.MULTAL, gas.Al) +
          aluminium(in.MASSALO, 2e-05, in.MULTALO, gas.AlO) +
          aluminium(in.MASSAL3, 9e-05, in.MULTAL3, gas.Al3);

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
