// The range of the flux laws and what a trajectory does outside it (docs/model.md, "Range
// of the flux laws"; docs/evolve.md, "Outside the range of the flux laws").
//
// Forward and backward, the first state at which a quantity that the laws were made for
// leaves its range is a warning, one a quantity: the temperature (the Arrhenius terms'
// experiments), the SiO2, MgO and CaO mole fractions (the composition terms of the SiO,
// Mg and Ca laws). The run goes on.
//
// Backward, a run ends (the model's limits) where its state can no longer be a precursor
// of its residue, the radius past twice the residue's, and where a fraction stop is out of
// reach, its fraction having levelled off below it.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "evolve/ode/droplet_system.h"
#include "evolve/options.h"

namespace dk::evolve {

// The bounds, K and mole fractions; docs/model.md gives the reason for each.
inline constexpr double kLawsLeastTemp = 1673.0, kLawsMostTemp = 2273.0;
// exp(8 (x_SiO2/0.3628 - 1)) at 1/100 and 100 times its reference value, to three digits.
inline constexpr double kSiOTermLeastX = 0.154, kSiOTermMostX = 0.572;
// x_MgO/0.2605 and x_CaO/0.452 at 1/100 of theirs; neither can reach 100 times.
inline constexpr double kMgTermLeastX = 0.0026, kCaTermLeastX = 0.0045;

// A backward run's radius at most this many times the residue's.
inline constexpr double kMostPrecursorRadius = 2.0;

// What the flux laws are evaluated at: the temperature, K, and the oxides (moles, or
// concentrations), of which the mole fractions are taken.
struct LawInputs {
  double TEMP = 0;
  OxideArray oxides{};
};
// Those of a record: its TEMP and mole fractions.
inline LawInputs law_inputs(const RunRecord& rec) { return {rec.TEMP, rec.XMELT}; }

// The first state outside each bound, once a quantity.
class RangeWatch {
 public:
  // `where` follows the quantity's name in the texts: "" for a well-mixed melt, " at the
  // surface" for a zoned one. Keeps a reference to the system (which oxides remain).
  RangeWatch(const DropletSystem& system, std::string where)
      : system_(system), where_(std::move(where)) {}

  // A warning in `warnings` for each quantity outside its range at time t (s, the
  // trajectory's) that has not been warned of before.
  void check(double t, const LawInputs& at, std::vector<std::string>& warnings);

 private:
  void warn(int quantity, double t, double value, std::vector<std::string>& warnings);

  const DropletSystem& system_;
  std::string where_;
  std::array<bool, 4> warned_{};
};

// A backward run's ends before its stops. Times are the solver's, s = -t >= 0.
class BackwardWatch {
 public:
  // Keeps references to both, which outlive it.
  BackwardWatch(const Options& options, const DropletSystem& system);

  // The radius, cm, beyond which the state is no precursor of the residue.
  double radius_bound() const { return kMostPrecursorRadius * system_.radius0(); }
  // Why the run ends where the radius reached `radius`.
  std::string radius_reason(double radius) const;

  // After an accepted step at s with the bulk state y: why the run ends there (a fraction
  // stop out of reach), or an empty text. Looks at the fractions at each doubling of s.
  std::string levelled_off(double s, const double* y);

 private:
  // A fraction stop and ln F at the last three doublings of the time run.
  struct Track {
    const Stop* stop;
    std::array<double, 3> s{}, p{};
    int n = 0;
    double next = 0;  // the time of the next sample
  };
  std::string stops_text() const;

  const Options& options_;
  const DropletSystem& system_;
  std::vector<Track> tracks_;
};

// The time in [s0, s1] at which the radius first reaches `bound`, by bisection of
// radius_at, which is below `bound` at s0 and at or above it at s1.
double radius_crossing(double s0, double s1, double bound,
                       const std::function<double(double)>& radius_at);

}  // namespace dk::evolve
