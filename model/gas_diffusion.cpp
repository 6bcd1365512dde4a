#include "model/gas_diffusion.h"

#include <cmath>

#include "model/constants.h"

namespace dk::model {

double reduced_mass(double MASSGAS, double M) { return MASSGAS * M / (MASSGAS + M); }

double gas_diffusivity(double TEMP, double PTOTAL, double mu, double sigma) {
  const double P = PTOTAL * 100000;  // Pa
  return std::sqrt(pow3(KB * TEMP) / (mu * NUCLEONMASS * PI)) * 0.6666666666666666 / (P * sigma);
}

double approach_term(double tau) {
  if (tau > TAU_APPROACH_ONE) return 1.0;  // e^tau taken as 1 and Q as 0
  const double Q = std::exp(-(1.09500814703333 * std::sqrt(tau) + 0.75651138383854 * tau));
  return 1 - std::exp(tau) * Q;
}

double velocity_term(double gamma, double TEMP, double m) {
  return gamma * R * TEMP / std::sqrt(m * 2 * PI * R * TEMP);
}

double approach_tau(double D, double RADIUS) {
  const double r = RADIUS / 100;  // m
  return D * 100000 / pow2(r);
}

double limitation_factor(double K, double D, double RADIUS) {
  const double r = RADIUS / 100;  // m
  return 1 / (1 + K * (r / D) * approach_term(approach_tau(D, RADIUS)));
}

GasDiffusion gas_diffusion(const GasDiffusionInputs& in) {
  const double T = in.TEMP;
  auto species = [&](double mu, double sigma, double K) {
    const double D = gas_diffusivity(T, in.PTOTAL, mu, sigma);
    return Species{D, limitation_factor(K, D, in.RADIUS), approach_tau(D, in.RADIUS)};
  };
  const double muMg = reduced_mass(in.MASSGAS, in.MASSMG);
  const double muSiO = reduced_mass(in.MASSGAS, in.MASSSIO);
  const double muFe = reduced_mass(in.MASSGAS, in.MASSFE);
  const double muNa = reduced_mass(in.MASSGAS, in.MASSNA);
  const double muCa = reduced_mass(in.MASSGAS, in.MASSCA);
  const double muAl = reduced_mass(in.MASSGAS, in.MASSAL);
  // One velocity term serves Al, AlO and the third species: same gamma, same mass mu(Al).
  const double KAl = velocity_term(in.GAMMAAL, T, muAl);

  GasDiffusion g;
  // Fe and Na have no evaporation coefficient of their own: theirs is 1.
  g.Mg = species(muMg, SIGMA_MG, velocity_term(in.GAMMAMG, T, muMg));
  g.SiO = species(muSiO, SIGMA_SIO, velocity_term(in.GAMMASIO, T, muSiO));
  g.Fe = species(muFe, SIGMA_FE, velocity_term(1, T, muFe));
  g.Na = species(muNa, SIGMA_NA, velocity_term(1, T, muNa));
  g.Ca = species(muCa, SIGMA_CA, velocity_term(in.GAMMACA, T, muCa));
  g.Al = species(muAl, SIGMA_AL, KAl);
  g.AlO = species(reduced_mass(in.MASSGAS, in.MASSALO), SIGMA_ALO, KAl);
  g.Al3 = species(reduced_mass(in.MASSGAS, in.MASSAL3), SIGMA_AL3, KAl);
  return g;
}

}  // namespace dk::model
