// The droplet system's functions for the integrator.
#include "evolve/droplet_ode.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "model/constants.h"

namespace dk::evolve {

bool DropletOde::same_as_last(double t, const double* y) const {
  if (!have_last_ || std::bit_cast<std::uint64_t>(t) != std::bit_cast<std::uint64_t>(last_t_))
    return false;
  for (int i = 0; i < kStateSize; ++i)
    if (std::bit_cast<std::uint64_t>(y[i]) != std::bit_cast<std::uint64_t>(last_y_[i]))
      return false;
  return true;
}

// Evaluates the state unless it is the one evaluated last; 0, or 1 (recoverable: a
// smaller step may stay within the model's limits).
int DropletOde::evaluate_state(double t, const double* y) {
  if (!same_as_last(t, y)) {
    system_.rates(direction_.time(t), y, rates_);
    have_last_ = true;
    last_t_ = t;
    std::copy(y, y + kStateSize, last_y_.begin());
  }
  std::string why = out_of_limits(rates_, system_);
  if (why.empty()) return 0;
  limit_ = std::move(why);
  return 1;
}

int DropletOde::rates(double t, const double* y, double* dydt) {
  if (const int r = evaluate_state(t, y); r != 0) return r;
  for (int i = 0; i < kOxides; ++i) dydt[i] = direction_.rate(rates_.dN[i]);
  for (int k = 0; k < kIsotopeRatios; ++k) dydt[kOxides + k] = direction_.rate(rates_.dL[k]);
  return 0;
}

// A (JMG M_MgO + JSI M_SiO2 + JFE M_FeO + JNA M_Na2O/2 + JCA M_CaO + JAL M_Al2O3/2).
int DropletOde::quadrature_rates(double t, const double* y, double* dqdt) {
  if (const int r = evaluate_state(t, y); r != 0) return r;
  using model::MOLWT;
  const RunRecord& r = rates_.rec;
  dqdt[0] = direction_.rate(rates_.area * (r.JMG * MOLWT[MgO] + r.JSI * MOLWT[SiO2] +
                                           r.JFE * MOLWT[FeO] + 0.5 * r.JNA * MOLWT[Na2O] +
                                           r.JCA * MOLWT[CaO] + 0.5 * r.JAL * MOLWT[Al2O3]));
  for (int i = 0; i < kOxides; ++i) dqdt[1 + i] = -direction_.rate(rates_.dN[i]);
  return 0;
}

int DropletOde::root_values(double t, const double* y, double* g) {
  evolve::root_values(roots_, system_, direction_.time(t), y, g);
  return 0;
}

const StateRates& DropletOde::evaluate_for_row(double t, const double* y) {
  system_.rates(direction_.time(t), y, rates_);
  have_last_ = false;
  return rates_;
}

}  // namespace dk::evolve
