// The ODE system of the droplet: its state, its start, and its rates of change through the
// evaluation API.
//
// The state is the moles of the six oxides in the sphere and, for Mg, Si, Fe and O, the
// logarithm of the melt's isotope ratio relative to its start. Each state is evaluated
// with its weight percentages, radius, temperature and pressures set and every other
// input field as the start gives it; the oxides leave at the record's fluxes times the
// sphere's area, and each ratio follows d ln(R/R0)/dt = (ALPHAACT - 1) d ln N(element)/dt.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "core/constants.h"
#include "evolve/isotope_mass_law.h"
#include "evolve/options.h"
#include "evolve/path.h"
#include "model/constants.h"
#include "run/evaluation.h"

namespace dk::evolve {

// The state's layout: the oxides, then ln(R/R0) of the isotope ratios.
inline constexpr int kOxides = 6;
inline constexpr int kIsotopeRatios = 4;  // of Mg, Si, Fe, O
inline constexpr int kStateSize = kOxides + kIsotopeRatios;
enum Oxide { MgO, SiO2, FeO, Na2O, CaO, Al2O3 };
using State = std::array<double, kStateSize>;
// The components' names, for the solver's reports.
inline constexpr std::array<std::string_view, kStateSize> kComponentNames = {
    "N_MGO",   "N_SIO2",         "N_FEO",          "N_NA2O",         "N_CAO",
    "N_AL2O3", "ln(R/R0) of Mg", "ln(R/R0) of Si", "ln(R/R0) of Fe", "ln(R/R0) of O"};

// The elements of the isotope ratios, in the state's order.
inline constexpr std::array<Element, kIsotopeRatios> kIsotopeElements = {Element::Mg, Element::Si,
                                                                         Element::Fe, Element::O};
// The oxide of each element's fraction (O is in all six).
inline constexpr std::array<int, kElementCount - 1> kElementOxide = {MgO,  SiO2, FeO,
                                                                     Na2O, CaO,  Al2O3};
// Oxygen atoms per oxide formula unit.
inline constexpr OxideArray kOxygenPerOxide = {1, 2, 1, 1, 1, 3};

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The volume of a sphere of radius r (cm), cm^3: (4/3) PI r^3, in that order.
inline double sphere_volume(double r) { return (4.0 / 3.0) * PI * model::pow3(r); }

// What the model gives at one state, and the state's rates of change.
struct StateRates {
  RunRecord rec;
  OxideArray N{};                           // mol, the state's oxides (a negative trial value as 0)
  OxideArray dN{};                          // mol/s
  std::array<double, kIsotopeRatios> dL{};  // 1/s, d ln(R/R0)/dt
  double area = 0;                          // cm^2
  double dVdt = 0;                          // cm^3/s
};

class DropletSystem {
 public:
  // Evaluates the start (twice with a path: its conditions at TIME 0 replace the file's).
  // Keeps a reference to the options, which outlive it.
  DropletSystem(const Inputs& start, const Options& options);
  DropletSystem(const DropletSystem&) = delete;
  DropletSystem& operator=(const DropletSystem&) = delete;

  const RunRecord& start_record() const { return rec0_; }
  // The start's fields, with the path's conditions at TIME 0 where it has them.
  const Inputs& start_inputs() const { return start_; }
  // N_i(0) = x_i V / VMELT with V the sphere's volume.
  const OxideArray& N0() const { return N0_; }
  // The start's state: its oxides, and every isotope ratio at its start.
  State start_state() const;
  // The start's mass, g.
  double start_mass() const;
  bool present(int oxide) const { return present_[oxide]; }
  // Present at the start and not yet run out.
  bool remaining(int oxide) const { return present_[oxide] && !exhausted_[oxide]; }
  // An oxide that fell below its absolute tolerance is gone: its content is 0 from then on
  // and it no longer evaporates.
  void exhaust(int oxide) { exhausted_[oxide] = true; }
  bool element_present(Element e) const {
    return e == Element::O ? O0_ > 0 : present_[kElementOxide[static_cast<int>(e)]];
  }
  ElementsHeld elements_held() const;
  double radius0() const { return radius0_; }
  const ConditionsPath& path() const { return path_; }
  std::int64_t evaluations() const { return evaluations_; }

  // Oxygen atoms, mol, in the oxides N.
  static double oxygen(const OxideArray& N);
  // The fraction of the start's element remaining in state y (NaN for an element the start
  // holds none of).
  double fraction(Element e, const double* y) const;
  // The radius of the state's volume at temperature T, without a model evaluation.
  static double radius(const double* y, double T);
  // The reference of the δ columns: the start, or the one of --delta0.
  const DeltaScale& delta_scale() const { return delta_scale_; }
  // δ d of state y, permil (NaN for an element the start holds none of).
  double delta(Delta d, const double* y) const;

  // The model at state y and time t.
  void rates(double t, const double* y, StateRates& s);
  // The start's rates: the record of the start fields unchanged.
  void start_rates(StateRates& s) const;

 private:
  void derivatives(StateRates& s, const Conditions& c, const OxideArray& v) const;

  const Options& options_;
  Inputs start_;
  Inputs state_;  // the start with the fields of the state last evaluated
  RunRecord rec0_;
  ConditionsPath path_;
  OxideArray N0_{};
  std::array<bool, kOxides> present_{};
  std::array<bool, kOxides> exhausted_{};
  double O0_ = 0, radius0_ = 0;
  std::int64_t evaluations_ = 0;
  DeltaScale delta_scale_;
};

// Why the model's answer at this state means nothing, or an empty text.
std::string out_of_limits(const StateRates& s, const DropletSystem& system);
// Why the start cannot be followed (a content that is none, no MgO, or the model outside
// its limits there), or an empty text.
std::string start_out_of_limits(const StateRates& start, const DropletSystem& system);

// Throws BadOptions where a radius stop lies where the run's radius never goes: forward
// the contents only fall and the partial molar volumes grow with the temperature, so the
// radius stays below that of the start's oxides y0 (the bulk of the start state) at the
// path's highest temperature (none with a heating --cooling); backward they only grow, and
// the radius stays above theirs at the start's temperature (none with a heating
// --cooling, colder in the past).
void check_radius_stops(const Options& options, const DropletSystem& system, const double* y0);

// The least mole fraction of a major oxide: below it, a trace.
inline constexpr double kLeastMajorFraction = 0.01;

// Throws BadOptions where the start holds a trace of Al2O3 (a mole fraction below
// kLeastMajorFraction) that the run cannot follow: one that the start's Al flux, which does not
// fall with the melt's Al2O3, would remove before the MgO falls to oxide_atol of its start at the
// start's Mg flux (which falls with it). Every other oxide's flux falls with its content (SiO2's
// does not vanish at 0, but its isotope ratio's rate, which grows as its content falls, keeps the
// steps short of its end).
void check_trace_oxides(const StateRates& start, const DropletSystem& system, double oxide_atol);

}  // namespace dk::evolve
