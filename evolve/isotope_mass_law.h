// The δ of the trajectory's table: which ratio each is of, the exponential mass law that
// gives 26Mg/24Mg and 30Si/28Si from the 25/24 and 29/28 ratios the state follows, and the
// reference that --delta0 sets.
//
// The state holds L = ln(R/R0) of 25Mg/24Mg, 29Si/28Si, 56Fe/54Fe and 18O/16O. Evaporation
// fractionates by mass (kinetic, mass-dependent fractionation): the loss's factors of a
// three-isotope system are linked by α(25/24) = α(26/24)^β, so that along the whole
// trajectory ln(R26/R26,0) = L_Mg / β, with β = ln(m24/m25) / ln(m24/m26) of the atoms that
// leave (Mg: 0.5110) and, for Si, of the SiO molecules that carry it (0.5061).
//
// δ = (R/R_ref − 1) × 1000 ‰. Without --delta0 the reference is the start (R_ref = R0);
// with it, the start's own δ0 relative to a standard (DSM3, NBS-28, ...) makes
// R/R_ref = (R/R0)(R0/R_ref): ln(R/R_ref) = L + ln(1 + δ0/1000), a product of ratios and
// not a sum of δ.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace dk::evolve {

// The δ columns, in column order.
enum class Delta { D25Mg, D29Si, D56Fe, D18O, D26Mg, D30Si };
inline constexpr int kDeltaCount = 6;
// The ratios the state follows, which --delta0 sets the start of: D25MG, D29SI, D56FE, D18O.
inline constexpr int kFollowedRatios = 4;

// "D25MG", ... (the column's name) and back (nullopt for another name).
std::string_view delta_name(Delta d);
std::optional<Delta> find_delta(std::string_view name);
// The names as a list, for did-you-mean.
const std::array<std::string_view, kDeltaCount>& delta_names();

// The followed ratio that δ d is of (0 Mg, 1 Si, 2 Fe, 3 O, the state's order).
int followed_ratio(Delta d);
// β of the exponential law: ln(m24/m25)/ln(m24/m26) of Mg atoms; ln(m28/m29)/ln(m28/m30)
// of 28Si16O, 29Si16O, 30Si16O; the masses of core/isotope_masses.h.
double mass_law_beta_mg();
double mass_law_beta_si();

// The δ0 of --delta0, ‰, of each followed ratio (unset: relative to the start).
using DeltaStarts = std::array<std::optional<double>, kFollowedRatios>;

// The δ of a state and the state at which a δ is reached.
class DeltaScale {
 public:
  explicit DeltaScale(const DeltaStarts& starts);

  // ln(R/R_ref) of δ d, from L = ln(R/R0) of its followed ratio.
  double log_ratio(Delta d, double L) const;
  // δ d, ‰, from L. With a reference, a ratio still at its start (L = 0) is the δ0 given,
  // not its round trip through the logarithm.
  double delta(Delta d, double L) const;
  // The L of its followed ratio at which δ d is `value` ‰ (above −1000).
  double log_at(Delta d, double value) const;

 private:
  std::array<double, kFollowedRatios> log0_{};  // ln(R0/R_ref), 0 without a reference
  std::array<bool, kFollowedRatios> has_ref_{};
  std::array<double, kDeltaCount> start_{};  // δ at L = 0
  double beta_mg_, beta_si_;
};

}  // namespace dk::evolve
