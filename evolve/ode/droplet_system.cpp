// The droplet's ODE system: its start, its rates, and the limits of the model's answers.
#include "evolve/ode/droplet_system.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/constants.h"
#include "core/decimal_digits.h"
#include "model/constants.h"
#include "model/fluxes.h"

namespace dk::evolve {
namespace {

using model::MOLWT;

const InputField& field(std::string_view name) { return *find_input_field(name); }

}  // namespace

DropletSystem::DropletSystem(const Inputs& start, const Options& options)
    : options_(options),
      start_(start),
      path_(rec0_, options.cooling, options.path),
      delta_scale_(options.delta_start) {
  rec0_ = evaluate(start_);
  ++evaluations_;
  if (options_.path) {
    // The path's conditions at TIME 0 replace the file's.
    const Conditions c = path_.at(0.0);
    start_.set(field("TEMP"), c.TEMP);
    start_.set(field("PTOTAL"), c.PTOTAL);
    start_.set(field("PH2"), c.PH2);
    rec0_ = evaluate(start_);
    ++evaluations_;
  }
  state_ = start_;
  // N_i(0) = x_i V / VMELT with V the sphere's volume.
  const double r = rec0_.RADIUS;
  const double V = sphere_volume(r);
  for (int i = 0; i < kOxides; ++i) {
    N0_[i] = rec0_.XMELT[i] * V / rec0_.VMELT;
    present_[i] = N0_[i] > 0;
  }
  O0_ = oxygen(N0_);
  radius0_ = r;
}

State DropletSystem::start_state() const {
  State y{};
  std::copy(N0_.begin(), N0_.end(), y.begin());
  return y;
}

double DropletSystem::start_mass() const {
  double M0 = 0.0;
  for (int i = 0; i < kOxides; ++i) M0 += N0_[i] * MOLWT[i];
  return M0;
}

ElementsHeld DropletSystem::elements_held() const {
  ElementsHeld held{};
  for (int e = 0; e < kElementCount; ++e) held[e] = element_present(static_cast<Element>(e));
  return held;
}

double DropletSystem::oxygen(const OxideArray& N) {
  double s = 0.0;
  for (int i = 0; i < kOxides; ++i) s += kOxygenPerOxide[i] * N[i];
  return s;
}

double DropletSystem::fraction(Element e, const double* y) const {
  if (e == Element::O) {
    OxideArray N;
    std::copy(y, y + kOxides, N.begin());
    return O0_ > 0 ? oxygen(N) / O0_ : kNaN;
  }
  const int i = kElementOxide[static_cast<int>(e)];
  return present_[i] ? y[i] / N0_[i] : kNaN;
}

double DropletSystem::delta(Delta d, const double* y) const {
  const int k = followed_ratio(d);
  return element_present(kIsotopeElements[k]) ? delta_scale_.delta(d, y[kOxides + k]) : kNaN;
}

double DropletSystem::radius(const double* y, double T) {
  const OxideArray v = model::partial_molar_volumes(T);
  double V = 0.0;
  for (int i = 0; i < kOxides; ++i) V += std::max(y[i], 0.0) * v[i];
  return std::cbrt((3.0 * V) / (4.0 * PI));
}

void DropletSystem::rates(double t, const double* y, StateRates& s) {
  const Conditions c = path_.at(t);
  double M = 0.0;
  for (int i = 0; i < kOxides; ++i) {
    s.N[i] = std::max(y[i], 0.0);
    M += s.N[i] * MOLWT[i];
  }
  const OxideArray v = model::partial_molar_volumes(c.TEMP);
  double V = 0.0;
  for (int i = 0; i < kOxides; ++i) V += s.N[i] * v[i];
  // Every other field stays as the start gives it: only these ten change between states.
  static const std::array<const InputField*, kOxides> kWt = {&field("WTMGO"), &field("WTSIO2"),
                                                             &field("WTFEO"), &field("WTNA2O"),
                                                             &field("WTCAO"), &field("WTAL2O3")};
  static const InputField& kRadius = field("RADIUS");
  static const InputField& kTemp = field("TEMP");
  static const InputField& kPtotal = field("PTOTAL");
  static const InputField& kPh2 = field("PH2");
  for (int i = 0; i < kOxides; ++i) state_.set(*kWt[i], s.N[i] * MOLWT[i] / M * 100.0);
  state_.set(kRadius, std::cbrt((3.0 * V) / (4.0 * PI)));
  state_.set(kTemp, c.TEMP);
  state_.set(kPtotal, c.PTOTAL);
  state_.set(kPh2, c.PH2);
  evaluate(state_, s.rec);
  ++evaluations_;
  derivatives(s, c, v);
}

void DropletSystem::start_rates(StateRates& s) const {
  s.rec = rec0_;
  s.N = N0_;
  const Conditions c = path_.at(0.0);
  derivatives(s, c, model::partial_molar_volumes(c.TEMP));
}

// v: the partial molar volumes at c.TEMP, which the state's radius was found with.
void DropletSystem::derivatives(StateRates& s, const Conditions& c, const OxideArray& v) const {
  const RunRecord& r = s.rec;
  s.area = 4.0 * PI * model::pow2(r.RADIUS);
  const double A = s.area;
  s.dN = {-A * r.JMG, -A * r.JSI, -A * r.JFE, -A * r.JNA / 2.0, -A * r.JCA, -A * r.JAL / 2.0};
  for (int i = 0; i < kOxides; ++i)
    if (!remaining(i)) s.dN[i] = 0.0;  // an absent or exhausted oxide stays at 0
  const double NO = oxygen(s.N), dNO = oxygen(s.dN);
  // d ln N/dt stays finite as N falls to 0 (each flux is proportional to its oxide's
  // content), but at N = 0 exactly it is 0/0: an element that is gone has no ratio left
  // to change.
  auto dlog = [&](double alpha, double dN, double N, bool present) {
    return present && N > 0 ? (alpha - 1.0) * (dN / N) : 0.0;
  };
  s.dL = {dlog(r.ALPHAACTMG, s.dN[MgO], s.N[MgO], present_[MgO]),
          dlog(r.ALPHAACTSI, s.dN[SiO2], s.N[SiO2], present_[SiO2]),
          dlog(r.ALPHAACTFE, s.dN[FeO], s.N[FeO], present_[FeO]),
          dlog(r.ALPHAACTO, dNO, NO, O0_ > 0)};
  double dV = 0.0;
  for (int i = 0; i < kOxides; ++i) dV += s.dN[i] * v[i];
  for (int i = 0; i < kOxides; ++i) dV += s.N[i] * model::DVDT[i] * c.dTEMPdt;
  s.dVdt = dV;
}

std::string out_of_limits(const StateRates& s, const DropletSystem& system) {
  const RunRecord& r = s.rec;
  const bool fe = system.remaining(FeO), na = system.remaining(Na2O);
  struct Factor {
    std::string_view name;
    double value;
    bool applies;
  };
  const Factor factors[] = {{"FACTORMG", r.FACTORMG, true},     {"FACTORSIO", r.FACTORSIO, true},
                            {"FACTORFE", r.FACTORFE, fe},       {"FACTORNA", r.FACTORNA, na},
                            {"FACTORMG24", r.FACTORMG24, true}, {"FACTORSI28", r.FACTORSI28, true},
                            {"FACTORFE54", r.FACTORFE54, fe}};
  for (const Factor& f : factors)
    if (f.applies && !(f.value > 0 && f.value <= 1))
      return "the limitation factor " + std::string(f.name) + " = " + shortest_text(f.value) +
             " is outside (0, 1]";
  const Factor values[] = {{"RADIUS", r.RADIUS, true},         {"DRDT", r.DRDT, true},
                           {"ALPHAACTMG", r.ALPHAACTMG, true}, {"ALPHAACTSI", r.ALPHAACTSI, true},
                           {"ALPHAACTFE", r.ALPHAACTFE, fe},   {"ALPHAACTO", r.ALPHAACTO, true},
                           {"PECLETMG", r.PECLETMG, true},     {"PECLETSI", r.PECLETSI, true}};
  for (const Factor& f : values)
    if (f.applies && !std::isfinite(f.value)) return std::string(f.name) + " is not finite";
  static constexpr std::array<std::string_view, kOxides> kFlux = {"JMG", "JSI", "JFE",
                                                                  "JNA", "JCA", "JAL"};
  for (int i = 0; i < kOxides; ++i)
    if (!std::isfinite(s.dN[i])) return std::string(kFlux[i]) + " is not finite";
  static constexpr std::array<std::string_view, kIsotopeRatios> kIso = {"Mg", "Si", "Fe", "O"};
  for (int k = 0; k < kIsotopeRatios; ++k)
    if (!std::isfinite(s.dL[k]))
      return "the rate of change of the " + std::string(kIso[k]) + " isotope ratio is not finite";
  if (!std::isfinite(s.dVdt)) return "the rate of change of the volume is not finite";
  return {};
}

// The model's Al flux holds no Al2O3 activity: JAL is a Hertz-Knudsen flux from fixed
// reference pressures of Al, AlO and the third species (model/fluxes.h), the same for a
// trace as for 21 wt%. A trace therefore falls linearly and reaches 0 at a finite rate
// within the run, and nothing in the state curves as it goes (no isotope ratio of Al is
// followed), so the solver's steps, set by the slower oxides, pass its end. The step that
// ends below 0 breaks the constraint N >= 0, and CVODES cuts it in proportion to how far
// its corrector moved from its prediction, which for a content falling linearly is exact:
// the "cut" step grows by orders of magnitude instead, its states hold MgO and SiO2 below
// 0, and the run ends in the model's NaN (FACTORMG, DRDT) or goes on from a state that is
// nonsense. The bound: the Al2O3 outlasts, at the start's rates, the run's own end, the
// MgO at oxide_atol of its start: exponentially at its start's rate constant
// k = -dN/N, in ln(1/oxide_atol)/k.
void check_trace_oxides(const StateRates& start, const DropletSystem& system, double oxide_atol) {
  // A trace: a minor oxide, below the mole fraction that the zoned melt asks of SiO2 as a
  // major one. A larger content that goes as fast has a flux the solver cannot follow from
  // the start at all (a molar mass of 1e-300 g/mol): a start outside the model's limits.
  if (!system.present(Al2O3) || !system.present(MgO) ||
      !(start.rec.XMELT[Al2O3] < kLeastMajorFraction))
    return;
  const OxideArray& N0 = system.N0();
  const double al_gone = N0[Al2O3] / -start.dN[Al2O3];
  const double mg_gone = std::log(1.0 / oxide_atol) * (N0[MgO] / -start.dN[MgO]);
  if (!(al_gone < mg_gone)) return;
  const double wt = start.rec.WTAL2O3;
  char text[400];
  std::snprintf(text, sizeof text,
                " wt%%) that the run cannot follow: the model's Al flux does not fall with the "
                "melt's Al2O3, so at the start's rate it would be gone in %.3g s, at a finite "
                "rate, before the MgO (%.3g s at the start's rate to fall to %.3g of its start, "
                "which ends the run); give at least %.3g wt%% Al2O3, or none",
                al_gone, mg_gone, oxide_atol, wt * (mg_gone / al_gone));
  throw BadOptions("a trace of Al2O3 (WTAL2O3 = " + shortest_text(wt) + text);
}

void check_radius_stops(const Options& o, const DropletSystem& system, const double* y0) {
  const double T0 = system.start_record().TEMP;
  const bool heating = o.cooling && *o.cooling < 0;
  double hottest = T0;
  if (o.path && !o.path->temp.empty())
    hottest = *std::max_element(o.path->temp.begin(), o.path->temp.end());
  for (const Stop& s : o.stops) {
    if (s.kind != Stop::Kind::Radius || heating) continue;
    const std::string stop = "--until " + stop_text(s) + ": ";
    const std::string start = shortest_text(system.start_record().RADIUS);
    if (o.backward) {
      if (s.value <= DropletSystem::radius(y0, T0))
        throw BadOptions(stop + "backward, the radius grows from the start's " + start +
                         " cm (what evaporated is added back, at a temperature that does not "
                         "fall); a stop lies above it");
      continue;
    }
    const double largest = DropletSystem::radius(y0, hottest);
    if (!(s.value >= largest)) continue;
    if (hottest == T0)
      throw BadOptions(stop + "the radius only falls from the start's " + start +
                       " cm (its oxides evaporate, at a temperature that does not rise); a stop "
                       "lies below it");
    throw BadOptions(stop + "the radius never reaches it: the start's oxides fill " +
                     shortest_text(largest) + " cm at most, at the path's highest temperature, " +
                     shortest_text(hottest) + " K; a stop lies below that");
  }
}

std::string start_out_of_limits(const StateRates& start, const DropletSystem& system) {
  // A negative content (a negative weight percentage) or radius has no sphere to follow.
  const OxideArray& N0 = system.N0();
  for (int i = 0; i < kOxides; ++i)
    if (!(N0[i] >= 0 && std::isfinite(N0[i])))
      return std::string(kComponentNames[i]) + " = " + shortest_text(N0[i]) + " is not a content";
  if (!(N0[MgO] > 0)) return "the melt holds no MgO: the Fe and Na fluxes scale with the Mg flux";
  return out_of_limits(start, system);
}

}  // namespace dk::evolve
