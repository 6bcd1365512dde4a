// The droplet system's functions for the integrator.
#include "evolve/ode/droplet_ode.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "model/constants.h"

namespace dk::evolve {

int DropletOde::oxides_apart(const Remembered& r, double t, const double* y) {
  if (!r.valid || std::bit_cast<std::uint64_t>(t) != std::bit_cast<std::uint64_t>(r.t))
    return kOxides + 1;
  int apart = 0;
  for (int i = 0; i < kOxides; ++i)
    apart += std::bit_cast<std::uint64_t>(y[i]) != std::bit_cast<std::uint64_t>(r.N[i]);
  return apart;
}

// Evaluates the state unless its time and oxides are those of a remembered evaluation; 0,
// or 1 (recoverable: a smaller step may stay within the model's limits).
int DropletOde::evaluate_state(double t, const double* y) {
  const int other = 1 - anchor_;
  const int from_anchor = oxides_apart(remembered_[anchor_], t, y);
  if (from_anchor == 0) {
    current_ = anchor_;
  } else if (oxides_apart(remembered_[other], t, y) == 0) {
    current_ = other;
  } else {
    // A Jacobian's column (one oxide from the anchor) leaves the anchor in place; any other
    // state becomes the anchor, and the one before it the other.
    current_ = other;
    if (from_anchor != 1) anchor_ = other;
    Remembered& r = remembered_[current_];
    system_.rates(direction_.time(t), y, r.rates);
    r.valid = true;
    r.t = t;
    std::copy(y, y + kOxides, r.N.begin());
  }
  std::string why = out_of_limits(rates_now(), system_);
  if (why.empty()) return 0;
  limit_ = std::move(why);
  return 1;
}

int DropletOde::rates(double t, const double* y, double* dydt) {
  if (const int r = evaluate_state(t, y); r != 0) return r;
  const StateRates& s = rates_now();
  for (int i = 0; i < kOxides; ++i) dydt[i] = direction_.rate(s.dN[i]);
  for (int k = 0; k < kIsotopeRatios; ++k) dydt[kOxides + k] = direction_.rate(s.dL[k]);
  return 0;
}

// A (JMG M_MgO + JSI M_SiO2 + JFE M_FeO + JNA M_Na2O/2 + JCA M_CaO + JAL M_Al2O3/2).
int DropletOde::quadrature_rates(double t, const double* y, double* dqdt) {
  if (const int r = evaluate_state(t, y); r != 0) return r;
  using model::MOLWT;
  const StateRates& s = rates_now();
  const RunRecord& r = s.rec;
  dqdt[0] = direction_.rate(s.area * (r.JMG * MOLWT[MgO] + r.JSI * MOLWT[SiO2] +
                                      r.JFE * MOLWT[FeO] + 0.5 * r.JNA * MOLWT[Na2O] +
                                      r.JCA * MOLWT[CaO] + 0.5 * r.JAL * MOLWT[Al2O3]));
  for (int i = 0; i < kOxides; ++i) dqdt[1 + i] = -direction_.rate(s.dN[i]);
  return 0;
}

int DropletOde::root_values(double t, const double* y, double* g) {
  evolve::root_values(roots_, system_, direction_.time(t), y, g);
  return 0;
}

const StateRates& DropletOde::evaluate_for_row(double t, const double* y) {
  forget_last_state();
  current_ = 0;
  system_.rates(direction_.time(t), y, remembered_[0].rates);
  return remembered_[0].rates;
}

}  // namespace dk::evolve
