// Evaporation fluxes, partial molar volumes, molar volume and shrink rate.
//
// Arrhenius terms A1773 = exp(-(1/T - 1/1773) 650000/R), A2000 likewise with 1/2000;
// oxygen terms P12 = sqrt(2e-12/PO2), P8 = sqrt(1e-8/PO2). Free fluxes, mol/(cm^2 s):
//   Mg   (X(MgO)/0.2605) MULTMG 4.12e-08 A1773 P12
//   SiO  MULTSI 2.7e-08 exp(-(728000.0000000001/R)(1/T - 1/1773)) P12 exp(8 (X(SiO2)/0.3628 - 1))
//   Fe   sqrt(MASSMG/MASSFE) (a(FeO)/a(MgO)) K(Fe)/K(Mg) Jf(Mg)
//   Na   sqrt(MASSMG/MASSNA) (a(NaO0.5)/a(MgO)) K(Na)/K(Mg) PO2^0.25 Jf(Mg)
//   Ca   Hertz-Knudsen at 2000 K from 0.002 Pa, times X(CaO)/0.452, MULTCA, A2000, P8
//   Al, AlO, third species: Hertz-Knudsen from 3e-05, 2e-05, 9e-05 Pa, each divided by
//        1 + sqrt(R T/((M/1000) 2 PI)) 100 GAMMAAL RADIUS / D (RADIUS in cm, times 100)
// Each free flux is multiplied by its diffusion-limitation factor.
//   JTOTAL = JMG + JSI + JFE + JNA + JCA + 0.5 JAL (Na with weight 1, Al with 0.5)
//   VOXIDE(i) = VREF(i) + DVDT(i) (T - 1873), VMELT = sum X(i) VOXIDE(i), DRDT = VMELT JTOTAL.
// 1/1773 is the double 0.0005640157924421884; the SiO activation energy is the double one
// unit in the last place above 728000. The order of every product is that written above.
#pragma once

#include "core/run_record.h"
#include "model/activity.h"
#include "model/gas_diffusion.h"
#include "model/thermochemistry.h"

namespace dk::model {

// Partial molar volumes at 1873 K (cm^3/mol) and their temperature coefficients
// (cm^3/(mol K)), oxide order; SiO2 does not change with temperature.
inline constexpr OxideArray VREF = {12.46, 27.12, 13.19, 29.97, 17.45, 37.37};
inline constexpr OxideArray DVDT = {0.00191429, 0.0, 0.00268471, 0.00702857, 0.0064571,
                                    0.00548571};

struct FluxInputs {
  const OxideArray* XMELT;
  double PO2, RADIUS, TEMP;
  double MULTMG, MULTSI, MULTCA, MULTAL, MULTALO, MULTAL3;
  double MASSMG, MASSFE, MASSNA, MASSCA, MASSAL, MASSALO, MASSAL3;
  double GAMMACA, GAMMAAL;
};

struct Fluxes {
  double JfMG;  // free Mg flux, before its factor
  double JMG, JSI, JFE, JNA, JCA, JAL, JTOTAL;
};

Fluxes fluxes(const FluxInputs& in, const Thermochemistry& th, const Activities& act,
              const GasDiffusion& gas);

// VOXIDE at TEMP, and VMELT = sum of X(i) VOXIDE(i) accumulated from 0.0 in oxide order.
OxideArray partial_molar_volumes(double TEMP);
double molar_volume(const OxideArray& x, const OxideArray& v);

}  // namespace dk::model
