// The δ columns, the mass law of the three-isotope systems and the reference of --delta0.
#include "evolve/isotope_mass_law.h"

#include <cmath>

#include "core/isotope_masses.h"

namespace dk::evolve {
namespace {

constexpr std::array<std::string_view, kDeltaCount> kDeltaNames = {"D25MG", "D29SI", "D56FE",
                                                                   "D18O",  "D26MG", "D30SI"};

// 26Mg/24Mg and 30Si/28Si follow 25Mg/24Mg and 29Si/28Si.
bool by_mass_law(Delta d) { return d == Delta::D26Mg || d == Delta::D30Si; }

}  // namespace

std::string_view delta_name(Delta d) { return kDeltaNames[static_cast<int>(d)]; }

std::optional<Delta> find_delta(std::string_view name) {
  for (int i = 0; i < kDeltaCount; ++i)
    if (kDeltaNames[i] == name) return static_cast<Delta>(i);
  return std::nullopt;
}

const std::array<std::string_view, kDeltaCount>& delta_names() { return kDeltaNames; }

int followed_ratio(Delta d) {
  switch (d) {
    case Delta::D26Mg:
      return 0;
    case Delta::D30Si:
      return 1;
    default:
      return static_cast<int>(d);
  }
}

double mass_law_beta_mg() {
  return std::log(kMass24Mg / kMass25Mg) / std::log(kMass24Mg / kMass26Mg);
}

double mass_law_beta_si() {
  // Si leaves the melt as SiO.
  const double m28 = kMass28Si + kMass16O, m29 = kMass29Si + kMass16O, m30 = kMass30Si + kMass16O;
  return std::log(m28 / m29) / std::log(m28 / m30);
}

DeltaScale::DeltaScale(const DeltaStarts& starts)
    : beta_mg_(mass_law_beta_mg()), beta_si_(mass_law_beta_si()) {
  for (int k = 0; k < kFollowedRatios; ++k) {
    has_ref_[k] = starts[k].has_value();
    if (has_ref_[k]) log0_[k] = std::log1p(*starts[k] / 1000.0);
  }
  for (int i = 0; i < kDeltaCount; ++i) {
    const Delta d = static_cast<Delta>(i);
    const int k = followed_ratio(d);
    // The δ0 given as it was given; the mass law's from it.
    start_[i] = !has_ref_[k]     ? 0.0
                : by_mass_law(d) ? std::expm1(log_ratio(d, 0.0)) * 1000.0
                                 : *starts[k];
  }
}

double DeltaScale::log_ratio(Delta d, double L) const {
  const int k = followed_ratio(d);
  const double l = has_ref_[k] ? L + log0_[k] : L;
  if (!by_mass_law(d)) return l;
  return l / (d == Delta::D26Mg ? beta_mg_ : beta_si_);
}

double DeltaScale::delta(Delta d, double L) const {
  if (L == 0.0 && has_ref_[followed_ratio(d)]) return start_[static_cast<int>(d)];
  return std::expm1(log_ratio(d, L)) * 1000.0;
}

double DeltaScale::log_at(Delta d, double value) const {
  const int k = followed_ratio(d);
  double l = std::log1p(value / 1000.0);
  if (by_mass_law(d)) l = l * (d == Delta::D26Mg ? beta_mg_ : beta_si_);
  return has_ref_[k] ? l - log0_[k] : l;
}

}  // namespace dk::evolve
