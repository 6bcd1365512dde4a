// The trajectory: the state, its rates through the evaluation API, the stops and limits as
// root functions, and the CVODES loop that places the rows.
#include "evolve/evolve.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

#include <cvodes/cvodes.h>
#include <nvector/nvector_serial.h>
#include <sundials/sundials_context.h>
#include <sunlinsol/sunlinsol_dense.h>
#include <sunmatrix/sunmatrix_dense.h>

#include "core/constants.h"
#include "core/decimal_digits.h"
#include "model/constants.h"
#include "model/fluxes.h"

namespace dk::evolve {
namespace {

using model::MOLWT;

constexpr int kOxides = 6;
constexpr int kStateSize = kOxides + 4;  // the oxides, then ln(R/R0) of Mg, Si, Fe, O
enum Oxide { MgO, SiO2, FeO, Na2O, CaO, Al2O3 };
enum Isotope { IsoMg, IsoSi, IsoFe, IsoO };

// Below this hydrogen pressure (bar) the gas is hydrogen-free and the oxygen pressure
// takes its other branch: a jump of the right-hand side, so a solver stop.
constexpr double kHydrogenThreshold = 1e-8;
// A sphere this fraction of its starting radius has evaporated; the model says nothing
// about the last dust of it.
constexpr double kSmallestRadius = 1e-6;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Column indices.
enum Col {
  cTIME, cTEMP, cPTOTAL, cPH2, cRADIUS, cSHRINKRATE, cDRDT, cMASS,
  cN = 8,         // N_MGO .. N_AL2O3
  cWT = 14,       // WTMGO .. WTAL2O3
  cF = 20,        // F_MG .. F_O
  cD = 27,        // D25MG, D29SI, D56FE, D18O
  cALPHA = 31,    // ALPHAACTMG .. ALPHAACTO
  cJ = 35,        // JMG .. JAL
  cFACTORMG24 = 41, cFACTORSI28, cFACTORFE54, cPECLETMG, cPECLETSI
};
static_assert(cPECLETSI + 1 == kColumnCount);
static_assert(kStateSize == RightHandSide::kSize);

const InputField& field(std::string_view name) { return *find_input_field(name); }

// Oxygen atoms per oxide formula unit and the oxide of each element's fraction.
constexpr OxideArray kOxygenPerOxide = {1, 2, 1, 1, 1, 3};
constexpr std::array<int, kElementCount - 1> kElementOxide = {MgO, SiO2, FeO, Na2O, CaO, Al2O3};

// Conditions against time.
struct Conditions {
  double TEMP, PTOTAL, PH2;
  double dTEMPdt;  // K/s
};

class PathFunction {
 public:
  PathFunction(const RunRecord& start, const Options& o) : start_(start), o_(o) {}

  Conditions at(double t) const {
    if (o_.path) return on_path(t);
    if (o_.cooling) {
      const double rate = *o_.cooling / 3600.0;
      return {start_.TEMP - rate * t, start_.PTOTAL, start_.PH2, -rate};
    }
    return {start_.TEMP, start_.PTOTAL, start_.PH2, 0.0};
  }

 private:
  Conditions on_path(double t) const {
    const Path& p = *o_.path;
    // The segment that starts at or before t; a corner belongs to the segment after it.
    std::size_t k = static_cast<std::size_t>(
        std::upper_bound(p.time.begin(), p.time.end(), t) - p.time.begin());
    k = std::clamp<std::size_t>(k, 1, p.time.size() - 1) - 1;
    const double t0 = p.time[k], t1 = p.time[k + 1];
    const double s = (t - t0) / (t1 - t0);
    auto value = [&](const std::vector<double>& v, double fallback) {
      return v.empty() ? fallback : v[k] + (v[k + 1] - v[k]) * s;
    };
    const double slope = p.temp.empty() ? 0.0 : (p.temp[k + 1] - p.temp[k]) / (t1 - t0);
    return {value(p.temp, start_.TEMP), value(p.ptotal, start_.PTOTAL), value(p.ph2, start_.PH2),
            slope};
  }

  const RunRecord& start_;
  const Options& o_;
};

// What the model gives at one state, and the state's rates of change.
struct StateRates {
  RunRecord rec;
  OxideArray N{};                // mol, the state's oxides (a negative trial value as 0)
  OxideArray dN{};               // mol/s
  std::array<double, 4> dL{};    // 1/s, d ln(R/R0)/dt
  double area = 0;               // cm^2
  double dVdt = 0;               // cm^3/s
};

class Trajectory {
 public:
  Trajectory(const Inputs& start, const Options& o) : o_(o), start_(start) {
    rec0_ = evaluate(start_);
    ++evaluations_;
    path_.emplace(rec0_, o_);
    if (o_.path) {
      // The path's conditions at TIME 0 replace the file's.
      const Conditions c = path_->at(0.0);
      start_.set(field("TEMP"), c.TEMP);
      start_.set(field("PTOTAL"), c.PTOTAL);
      start_.set(field("PH2"), c.PH2);
      rec0_ = evaluate(start_);
      ++evaluations_;
    }
    path_.emplace(rec0_, o_);
    state_ = start_;
    // N_i(0) = x_i V / VMELT with V the sphere's volume.
    const double r = rec0_.RADIUS;
    const double V = (4.0 / 3.0) * PI * model::pow3(r);
    for (int i = 0; i < kOxides; ++i) {
      N0_[i] = rec0_.XMELT[i] * V / rec0_.VMELT;
      present_[i] = N0_[i] > 0;
    }
    O0_ = oxygen(N0_);
    radius0_ = r;
  }

  const RunRecord& start_record() const { return rec0_; }
  const OxideArray& N0() const { return N0_; }
  bool present(int oxide) const { return present_[oxide]; }
  // Present at the start and not yet run out.
  bool remaining(int oxide) const { return present_[oxide] && !exhausted_[oxide]; }
  // An oxide that fell below its absolute tolerance is gone: its content is 0 from then on
  // and it no longer evaporates.
  void exhaust(int oxide) { exhausted_[oxide] = true; }
  bool element_present(Element e) const {
    return e == Element::O ? O0_ > 0 : present_[kElementOxide[static_cast<int>(e)]];
  }
  double radius0() const { return radius0_; }
  const PathFunction& path() const { return *path_; }
  std::int64_t evaluations() const { return evaluations_; }

  static double oxygen(const OxideArray& N) {
    double s = 0.0;
    for (int i = 0; i < kOxides; ++i) s += kOxygenPerOxide[i] * N[i];
    return s;
  }
  double fraction(Element e, const double* y) const {
    if (e == Element::O) {
      OxideArray N;
      std::copy(y, y + kOxides, N.begin());
      return O0_ > 0 ? oxygen(N) / O0_ : kNaN;
    }
    const int i = kElementOxide[static_cast<int>(e)];
    return present_[i] ? y[i] / N0_[i] : kNaN;
  }
  // The radius of the state's volume at temperature T, without a model evaluation.
  static double radius(const double* y, double T) {
    const OxideArray v = model::partial_molar_volumes(T);
    double V = 0.0;
    for (int i = 0; i < kOxides; ++i) V += std::max(y[i], 0.0) * v[i];
    return std::cbrt((3.0 * V) / (4.0 * PI));
  }

  // The model at state y and time t.
  void rates(double t, const double* y, StateRates& s) {
    const Conditions c = path_->at(t);
    double M = 0.0;
    for (int i = 0; i < kOxides; ++i) {
      s.N[i] = std::max(y[i], 0.0);
      M += s.N[i] * MOLWT[i];
    }
    const OxideArray v = model::partial_molar_volumes(c.TEMP);
    double V = 0.0;
    for (int i = 0; i < kOxides; ++i) V += s.N[i] * v[i];
    // Every other field stays as the start gives it: only these ten change between states.
    static const std::array<const InputField*, kOxides> kWt = {
        &field("WTMGO"), &field("WTSIO2"), &field("WTFEO"),
        &field("WTNA2O"), &field("WTCAO"), &field("WTAL2O3")};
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

  // The start's rates: the record of the start fields unchanged.
  void start_rates(StateRates& s) const {
    s.rec = rec0_;
    s.N = N0_;
    const Conditions c = path_->at(0.0);
    derivatives(s, c, model::partial_molar_volumes(c.TEMP));
  }

 private:
  // v: the partial molar volumes at c.TEMP, which the state's radius was found with.
  void derivatives(StateRates& s, const Conditions& c, const OxideArray& v) const {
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

  const Options& o_;
  Inputs start_;
  Inputs state_;  // the start with the fields of the state last evaluated
  RunRecord rec0_;
  std::optional<PathFunction> path_;
  OxideArray N0_{};
  std::array<bool, kOxides> present_{};
  std::array<bool, kOxides> exhausted_{};
  double O0_ = 0, radius0_ = 0;
  std::int64_t evaluations_ = 0;
};

// A row of the state; `y` holds the state's ten components.
Row make_row(double t, const double* y, const StateRates& s, const Trajectory& tr) {
  const RunRecord& r = s.rec;
  Row row;
  row[cTIME] = t;
  row[cTEMP] = r.TEMP;
  row[cPTOTAL] = r.PTOTAL;
  row[cPH2] = r.PH2;
  row[cRADIUS] = r.RADIUS;
  row[cSHRINKRATE] = -s.dVdt / s.area;
  row[cDRDT] = r.DRDT;
  double M = 0.0;
  for (int i = 0; i < kOxides; ++i) M += s.N[i] * MOLWT[i];
  row[cMASS] = M;
  for (int i = 0; i < kOxides; ++i) row[cN + i] = s.N[i];
  const std::array<double, kOxides> wt = {r.WTMGO, r.WTSIO2, r.WTFEO, r.WTNA2O, r.WTCAO, r.WTAL2O3};
  for (int i = 0; i < kOxides; ++i) row[cWT + i] = wt[i];
  for (int e = 0; e < kElementCount; ++e) row[cF + e] = tr.fraction(static_cast<Element>(e), y);
  const std::array<Element, 4> iso = {Element::Mg, Element::Si, Element::Fe, Element::O};
  for (int k = 0; k < 4; ++k)
    row[cD + k] = tr.element_present(iso[k]) ? std::expm1(y[kOxides + k]) * 1000.0 : kNaN;
  row[cALPHA + 0] = r.ALPHAACTMG;
  row[cALPHA + 1] = r.ALPHAACTSI;
  row[cALPHA + 2] = r.ALPHAACTFE;
  row[cALPHA + 3] = r.ALPHAACTO;
  const std::array<double, 6> J = {r.JMG, r.JSI, r.JFE, r.JNA, r.JCA, r.JAL};
  for (int i = 0; i < 6; ++i) row[cJ + i] = J[i];
  row[cFACTORMG24] = r.FACTORMG24;
  row[cFACTORSI28] = r.FACTORSI28;
  row[cFACTORFE54] = r.FACTORFE54;
  row[cPECLETMG] = r.PECLETMG;
  row[cPECLETSI] = r.PECLETSI;
  return row;
}

// Why the model's answer at this state means nothing, or an empty text.
std::string out_of_limits(const StateRates& s, const Trajectory& tr) {
  const RunRecord& r = s.rec;
  const bool fe = tr.remaining(FeO), na = tr.remaining(Na2O);
  struct Factor {
    std::string_view name;
    double value;
    bool applies;
  };
  const Factor factors[] = {{"FACTORMG", r.FACTORMG, true},      {"FACTORSIO", r.FACTORSIO, true},
                            {"FACTORFE", r.FACTORFE, fe},         {"FACTORNA", r.FACTORNA, na},
                            {"FACTORMG24", r.FACTORMG24, true},   {"FACTORSI28", r.FACTORSI28, true},
                            {"FACTORFE54", r.FACTORFE54, fe}};
  for (const Factor& f : factors)
    if (f.applies && !(f.value > 0 && f.value <= 1))
      return "the limitation factor " + std::string(f.name) + " = " + shortest_text(f.value) +
             " is outside (0, 1]";
  const Factor values[] = {{"RADIUS", r.RADIUS, true},        {"DRDT", r.DRDT, true},
                           {"ALPHAACTMG", r.ALPHAACTMG, true}, {"ALPHAACTSI", r.ALPHAACTSI, true},
                           {"ALPHAACTFE", r.ALPHAACTFE, fe},   {"ALPHAACTO", r.ALPHAACTO, true},
                           {"PECLETMG", r.PECLETMG, true},     {"PECLETSI", r.PECLETSI, true}};
  for (const Factor& f : values)
    if (f.applies && !std::isfinite(f.value))
      return std::string(f.name) + " is not finite";
  static constexpr std::array<std::string_view, kOxides> kFlux = {"JMG", "JSI", "JFE",
                                                                  "JNA", "JCA", "JAL"};
  for (int i = 0; i < kOxides; ++i)
    if (!std::isfinite(s.dN[i])) return std::string(kFlux[i]) + " is not finite";
  static constexpr std::array<std::string_view, 4> kIso = {"Mg", "Si", "Fe", "O"};
  for (int k = 0; k < 4; ++k)
    if (!std::isfinite(s.dL[k]))
      return "the rate of change of the " + std::string(kIso[k]) + " isotope ratio is not finite";
  if (!std::isfinite(s.dVdt)) return "the rate of change of the volume is not finite";
  return {};
}

// The roots that CVODES looks for, each a function of (t, y).
struct Root {
  enum class Kind { StopFraction, StopRadius, StopTemperature, RowFraction, LimitMgO,
                    LimitRadius, HydrogenThreshold, Exhausted } kind;
  Element element = Element::Mg;  // for Exhausted: the oxide's element
  double value = 0;
  int direction = 0;  // -1: falling through the value only
};

// CVODES objects, freed in any case.
struct Solver {
  SUNContext ctx = nullptr;
  N_Vector y = nullptr, atol = nullptr, constraints = nullptr, q = nullptr;
  SUNMatrix A = nullptr;
  SUNLinearSolver LS = nullptr;
  void* mem = nullptr;
  ~Solver() {
    if (mem) CVodeFree(&mem);
    if (LS) SUNLinSolFree(LS);
    if (A) SUNMatDestroy(A);
    for (N_Vector v : {y, atol, constraints, q})
      if (v) N_VDestroy(v);
    if (ctx) SUNContext_Free(&ctx);
  }
};

struct Integration {
  Trajectory* tr;
  std::vector<Root> roots;
  StateRates s;
  std::string limit;       // the last state the model could not answer for, and why
  std::string solver_message;
  // The last state evaluated, so that the quadrature at the same state costs nothing.
  bool have_last = false;
  double last_t = 0;
  std::array<double, kStateSize> last_y{};
};

bool same_state(const Integration& in, double t, const double* y) {
  if (!in.have_last || std::bit_cast<std::uint64_t>(t) != std::bit_cast<std::uint64_t>(in.last_t))
    return false;
  for (int i = 0; i < kStateSize; ++i)
    if (std::bit_cast<std::uint64_t>(y[i]) != std::bit_cast<std::uint64_t>(in.last_y[i])) return false;
  return true;
}

// Evaluates the state unless it is the one evaluated last; 0, or 1 (recoverable: a
// smaller step may stay within the model's limits).
int evaluate_state(Integration& in, double t, const double* y) {
  if (!same_state(in, t, y)) {
    in.tr->rates(t, y, in.s);
    in.have_last = true;
    in.last_t = t;
    std::copy(y, y + kStateSize, in.last_y.begin());
  }
  std::string why = out_of_limits(in.s, *in.tr);
  if (why.empty()) return 0;
  in.limit = std::move(why);
  return 1;
}

extern "C" int rhs(sunrealtype t, N_Vector y, N_Vector ydot, void* data) {
  Integration& in = *static_cast<Integration*>(data);
  try {
    if (const int r = evaluate_state(in, t, N_VGetArrayPointer(y)); r != 0) return r;
  } catch (...) {
    return -1;
  }
  double* d = N_VGetArrayPointer(ydot);
  for (int i = 0; i < kOxides; ++i) d[i] = in.s.dN[i];
  for (int k = 0; k < 4; ++k) d[kOxides + k] = in.s.dL[k];
  return 0;
}

// The melt's mass flux, g/s: A (JMG M_MgO + JSI M_SiO2 + JFE M_FeO + JNA M_Na2O/2 +
// JCA M_CaO + JAL M_Al2O3/2).
extern "C" int mass_flux(sunrealtype t, N_Vector y, N_Vector qdot, void* data) {
  Integration& in = *static_cast<Integration*>(data);
  try {
    if (const int r = evaluate_state(in, t, N_VGetArrayPointer(y)); r != 0) return r;
  } catch (...) {
    return -1;
  }
  const RunRecord& r = in.s.rec;
  N_VGetArrayPointer(qdot)[0] =
      in.s.area * (r.JMG * MOLWT[MgO] + r.JSI * MOLWT[SiO2] + r.JFE * MOLWT[FeO] +
                   0.5 * r.JNA * MOLWT[Na2O] + r.JCA * MOLWT[CaO] + 0.5 * r.JAL * MOLWT[Al2O3]);
  return 0;
}

extern "C" int root_functions(sunrealtype t, N_Vector yv, sunrealtype* g, void* data) {
  const Integration& in = *static_cast<const Integration*>(data);
  const double* y = N_VGetArrayPointer(yv);
  const Conditions c = in.tr->path().at(t);
  for (std::size_t k = 0; k < in.roots.size(); ++k) {
    const Root& r = in.roots[k];
    switch (r.kind) {
      case Root::Kind::StopFraction:
      case Root::Kind::RowFraction:
        g[k] = in.tr->fraction(r.element, y) - r.value;
        break;
      case Root::Kind::StopRadius:
      case Root::Kind::LimitRadius:
        g[k] = Trajectory::radius(y, c.TEMP) - r.value;
        break;
      case Root::Kind::StopTemperature:
        g[k] = c.TEMP - r.value;
        break;
      case Root::Kind::LimitMgO:
        g[k] = y[MgO] - r.value;
        break;
      case Root::Kind::Exhausted:
        g[k] = y[kElementOxide[static_cast<int>(r.element)]] - r.value;
        break;
      case Root::Kind::HydrogenThreshold:
        g[k] = c.PH2 - kHydrogenThreshold;
        break;
    }
  }
  return 0;
}

extern "C" void solver_error(int, const char* module, const char* function, char* msg, void* data) {
  Integration& in = *static_cast<Integration*>(data);
  in.solver_message = std::string(module) + " " + function + ": " + msg;
}

// CVODES's name of a return flag (it allocates the text).
std::string flag_name(int flag) {
  char* name = CVodeGetReturnFlagName(flag);
  std::string s = name ? name : "an unknown failure";
  std::free(name);
  return s;
}

void check_options(const Options& o, const Trajectory& tr) {
  if (o.stops.empty())
    throw BadOptions("no stop: give at least one of --until t=SECONDS, r=CM, T=K, ELEMENT=FRACTION");
  if (o.cooling && o.path) throw BadOptions("--cooling and --path cannot be combined");
  if (o.cooling && !std::isfinite(*o.cooling))
    throw BadOptions("--cooling needs a finite number of K per hour");
  if (!(o.rtol > 0 && o.rtol < 1)) throw BadOptions("--rtol must lie between 0 and 1, not " + shortest_text(o.rtol));
  if (!(o.isotope_atol > 0 && std::isfinite(o.isotope_atol)))
    throw BadOptions("the isotope tolerance must be above 0");
  if (!(o.oxide_atol > 0 && o.oxide_atol < 1)) throw BadOptions("the oxide tolerance must lie between 0 and 1");
  if (!(o.every >= 0 && std::isfinite(o.every))) throw BadOptions("--every must be a number of seconds above 0");
  if (o.max_steps < 1) throw BadOptions("the step limit must be at least 1");
  if (o.points < 0) throw BadOptions("--points must be a whole number above 0");
  if (!(o.decades > 0 && std::isfinite(o.decades))) throw BadOptions("the decades of --points must be above 0");
  int time_stops = 0;
  for (const Stop& s : o.stops) {
    if (!(std::isfinite(s.value) && s.value > 0))
      throw BadOptions("a stop's value must be finite and above 0");
    switch (s.kind) {
      case Stop::Kind::Time:
        ++time_stops;
        break;
      case Stop::Kind::Fraction:
        if (!(s.value < 1)) throw BadOptions("a fraction remaining must lie between 0 and 1");
        if (!tr.element_present(s.element))
          throw BadOptions("--until " + std::string(element_name(s.element)) +
                           "=...: the melt holds none of that element at the start");
        break;
      case Stop::Kind::Temperature:
        if (!o.cooling && !(o.path && !o.path->temp.empty()))
          throw BadOptions("--until T=K needs a temperature path (--cooling, or --path with TEMP)");
        break;
      case Stop::Kind::Radius:
        break;
    }
  }
  if (o.points > 0 && time_stops == 0) throw BadOptions("--points needs a stop --until t=SECONDS");
  for (const FractionRows& a : o.at) {
    if (!tr.element_present(a.element))
      throw BadOptions("--at " + std::string(element_name(a.element)) +
                       "=...: the melt holds none of that element at the start");
    for (double f : a.fractions)
      if (!(f > 0 && f < 1)) throw BadOptions("--at: a fraction remaining must lie between 0 and 1");
  }
  if (o.path) {
    const Path& p = *o.path;
    const std::size_t n = p.time.size();
    if (n < 2 || p.time[0] != 0) throw BadOptions("a path needs at least two rows, the first at TIME 0");
    for (std::size_t i = 1; i < n; ++i)
      if (!(p.time[i] > p.time[i - 1]) || !std::isfinite(p.time[i]))
        throw BadOptions("the times of a path must increase");
    for (const std::vector<double>* v : {&p.temp, &p.ptotal, &p.ph2})
      if (!v->empty() && v->size() != n) throw BadOptions("a path column needs a value in every row");
  }
}

void check(int flag, const char* what) {
  if (flag < 0) throw std::runtime_error(std::string("cannot set up the solver: ") + what);
}

}  // namespace

Result evolve(const Inputs& start, const Options& o, const RowSink& sink) {
  Trajectory tr(start, o);
  check_options(o, tr);

  Result result;
  Integration in;
  in.tr = &tr;

  // Row at t = 0: the start's record.
  std::array<double, kStateSize> y0{};
  std::copy(tr.N0().begin(), tr.N0().end(), y0.begin());
  {
    StateRates s0;
    tr.start_rates(s0);
    std::string why;
    // A negative content (a negative weight percentage) or radius has no sphere to follow.
    static constexpr std::array<std::string_view, kOxides> kN = {"N_MGO", "N_SIO2", "N_FEO",
                                                                 "N_NA2O", "N_CAO", "N_AL2O3"};
    for (int i = 0; i < kOxides && why.empty(); ++i)
      if (!(tr.N0()[i] >= 0 && std::isfinite(tr.N0()[i])))
        why = std::string(kN[i]) + " = " + shortest_text(tr.N0()[i]) + " is not a content";
    if (why.empty() && !(tr.N0()[MgO] > 0)) why = "the melt holds no MgO: the Fe and Na fluxes scale with the Mg flux";
    if (why.empty()) why = out_of_limits(s0, tr);
    if (!why.empty()) {
      result.ending = Ending::OutOfLimits;
      result.reason = "at the start: " + why;
      result.model_evaluations = tr.evaluations();
      return result;
    }
    sink(make_row(0.0, y0.data(), s0, tr));
    ++result.rows;
  }

  // Roots: stops, rows at fractions, limits, and the hydrogen threshold where PH2 moves.
  double until_t = kInf;
  for (const Stop& s : o.stops) {
    switch (s.kind) {
      case Stop::Kind::Time: until_t = std::min(until_t, s.value); break;
      case Stop::Kind::Fraction: in.roots.push_back({Root::Kind::StopFraction, s.element, s.value, -1}); break;
      case Stop::Kind::Radius: in.roots.push_back({Root::Kind::StopRadius, Element::Mg, s.value, 0}); break;
      case Stop::Kind::Temperature: in.roots.push_back({Root::Kind::StopTemperature, Element::Mg, s.value, 0}); break;
    }
  }
  for (const FractionRows& a : o.at)
    for (double f : a.fractions) in.roots.push_back({Root::Kind::RowFraction, a.element, f, -1});

  const double oxide_floor = [&] {
    double total = 0.0;
    for (double n : tr.N0()) total += n;
    return o.oxide_atol * total;
  }();
  std::array<double, kStateSize> atol{};
  for (int i = 0; i < kOxides; ++i) atol[i] = tr.present(i) ? o.oxide_atol * tr.N0()[i] : oxide_floor;
  for (int k = 0; k < 4; ++k) atol[kOxides + k] = o.isotope_atol;
  in.roots.push_back({Root::Kind::LimitMgO, Element::Mg, atol[MgO], -1});
  in.roots.push_back({Root::Kind::LimitRadius, Element::Mg, kSmallestRadius * tr.radius0(), -1});
  // Every other oxide present at the start runs out where it falls below its absolute
  // tolerance: below it the solver does not resolve the content (it may extrapolate it below
  // 0 however small its step), and nothing in the model depends on it any more.
  for (const Element e : {Element::Si, Element::Fe, Element::Na, Element::Ca, Element::Al})
    if (const int i = kElementOxide[static_cast<int>(e)]; tr.present(i))
      in.roots.push_back({Root::Kind::Exhausted, e, atol[i], -1});
  if (o.path && !o.path->ph2.empty())
    in.roots.push_back({Root::Kind::HydrogenThreshold, Element::Mg, 0, 0});

  // Timed rows: every multiple of `every`, and `points` logarithmically spaced below the t= stop.
  std::vector<double> point_times;
  if (o.points > 0)
    for (int k = 0; k < o.points; ++k)
      point_times.push_back(until_t * std::pow(10.0, o.decades * (static_cast<double>(k) / o.points - 1.0)));
  std::size_t next_point = 0;
  std::int64_t next_every = 1;
  auto next_timed = [&] {
    double t = kInf;
    if (next_point < point_times.size()) t = point_times[next_point];
    if (o.every > 0) t = std::min(t, static_cast<double>(next_every) * o.every);
    return t;
  };
  auto advance_timed = [&](double t) {
    while (next_point < point_times.size() && point_times[next_point] <= t) ++next_point;
    while (o.every > 0 && static_cast<double>(next_every) * o.every <= t) ++next_every;
  };

  // The solver.
  Solver sv;
  check(SUNContext_Create(nullptr, &sv.ctx), "context");
  sv.y = N_VNew_Serial(kStateSize, sv.ctx);
  sv.atol = N_VNew_Serial(kStateSize, sv.ctx);
  sv.constraints = N_VNew_Serial(kStateSize, sv.ctx);
  sv.q = N_VNew_Serial(1, sv.ctx);
  if (!sv.y || !sv.atol || !sv.constraints || !sv.q) throw std::bad_alloc();
  double* y = N_VGetArrayPointer(sv.y);
  std::copy(y0.begin(), y0.end(), y);
  std::copy(atol.begin(), atol.end(), N_VGetArrayPointer(sv.atol));
  for (int i = 0; i < kStateSize; ++i) N_VGetArrayPointer(sv.constraints)[i] = i < kOxides ? 1.0 : 0.0;
  N_VGetArrayPointer(sv.q)[0] = 0.0;
  // Fused vector operations: one pass over the ten components where CVODES would make
  // several, which matters for a system this small.
  check(N_VEnableFusedOps_Serial(sv.y, SUNTRUE), "fused vector operations");
  sv.mem = CVodeCreate(CV_BDF, sv.ctx);
  if (!sv.mem) throw std::bad_alloc();
  check(CVodeSetErrHandlerFn(sv.mem, solver_error, &in), "error handler");
  check(CVodeInit(sv.mem, rhs, 0.0, sv.y), "initialisation");
  check(CVodeSetUserData(sv.mem, &in), "user data");
  check(CVodeSVtolerances(sv.mem, o.rtol, sv.atol), "tolerances");
  sv.A = SUNDenseMatrix(kStateSize, kStateSize, sv.ctx);
  sv.LS = SUNLinSol_Dense(sv.y, sv.A, sv.ctx);
  if (!sv.A || !sv.LS) throw std::bad_alloc();
  check(CVodeSetLinearSolver(sv.mem, sv.LS, sv.A), "linear solver");
  check(CVodeSetConstraints(sv.mem, sv.constraints), "constraints");
  check(CVodeSetMaxNumSteps(sv.mem, -1), "step limit");  // counted here, over all segments
  check(CVodeRootInit(sv.mem, static_cast<int>(in.roots.size()), root_functions), "roots");
  {
    std::vector<int> dir;
    for (const Root& r : in.roots) dir.push_back(r.direction);
    check(CVodeSetRootDirection(sv.mem, dir.data()), "root directions");
  }
  check(CVodeSetNoInactiveRootWarn(sv.mem), "root warnings");
  if (o.mass_quadrature) {
    check(CVodeQuadInit(sv.mem, mass_flux, sv.q), "quadrature");
    check(CVodeSetQuadErrCon(sv.mem, SUNTRUE), "quadrature error control");
    double M0 = 0.0;
    for (int i = 0; i < kOxides; ++i) M0 += tr.N0()[i] * MOLWT[i];
    check(CVodeQuadSStolerances(sv.mem, o.rtol, o.oxide_atol * M0), "quadrature tolerances");
  }

  std::size_t corner = 1;  // the next path row
  auto set_stop_time = [&] {
    double ts = until_t;
    if (o.path) ts = std::min(ts, o.path->time[corner]);
    if (std::isfinite(ts)) check(CVodeSetStopTime(sv.mem, ts), "stop time");
  };
  set_stop_time();

  auto statistics = [&] {
    long nst = 0, nje = 0, netf = 0, nncf = 0;
    CVodeGetNumSteps(sv.mem, &nst);
    CVodeGetNumJacEvals(sv.mem, &nje);
    CVodeGetNumErrTestFails(sv.mem, &netf);
    CVodeGetNumNonlinSolvConvFails(sv.mem, &nncf);
    return std::array<std::int64_t, 4>{nst, nje, netf, nncf};
  };
  std::array<std::int64_t, 4> stats_before{};
  double restarted_at = 0.0;  // the time of the last (re)start
  auto reinit = [&](double t) {
    restarted_at = t;
    double tq = 0;
    if (o.mass_quadrature) check(CVodeGetQuad(sv.mem, &tq, sv.q), "quadrature");
    const auto st = statistics();
    for (int k = 0; k < 4; ++k) stats_before[k] += st[k];
    check(CVodeReInit(sv.mem, t, sv.y), "reinitialisation");
    if (o.mass_quadrature) check(CVodeQuadReInit(sv.mem, sv.q), "quadrature reinitialisation");
  };

  // A row of an interpolated or returned state; false when the model has left its limits
  // there (the result says why).
  std::vector<double> yk(kStateSize);
  N_Vector ykv = nullptr;
  struct VecGuard {
    N_Vector& v;
    ~VecGuard() { if (v) N_VDestroy(v); }
  } guard{ykv};
  ykv = N_VNew_Serial(kStateSize, sv.ctx);
  if (!ykv) throw std::bad_alloc();
  auto emit = [&](double t, const double* state) {
    tr.rates(t, state, in.s);
    in.have_last = false;
    if (std::string why = out_of_limits(in.s, tr); !why.empty()) {
      result.ending = Ending::OutOfLimits;
      result.reason = why;
      result.time = t;
      return false;
    }
    sink(make_row(t, state, in.s, tr));
    ++result.rows;
    return true;
  };

  const double end_time = o.path ? std::min(until_t, o.path->time.back()) : until_t;
  double t = 0.0;
  bool done = false;
  while (!done) {
    const std::int64_t steps = stats_before[0] + statistics()[0];
    if (steps >= o.max_steps) {
      result.ending = Ending::SolverFailed;
      result.reason = "the step limit of " + std::to_string(o.max_steps) + " steps was reached";
      result.time = t;
      break;
    }
    in.limit.clear();
    double tret = t;
    const int flag = CVode(sv.mem, std::isfinite(until_t) ? until_t : t + 1.0, sv.y, &tret, CV_ONE_STEP);
    if (flag == CV_CONSTR_FAIL && in.limit.empty() && tret != restarted_at) {
      // An oxide near its end in the step's history: the history's high-order prediction
      // falls below 0 however much the step is reduced. The same state restarted at first
      // order is not extrapolated; once more without an accepted step between is a failure.
      in.solver_message.clear();
      reinit(tret);
      continue;
    }
    if (flag < 0) {
      result.time = tret;
      if (!in.limit.empty()) {
        const std::string why = in.limit + " (the solver could not continue: " +
                                flag_name(flag) + ")";
        // A row at the last state the solver accepted, when the model answers for it.
        (void)emit(tret, y);
        result.ending = Ending::OutOfLimits;
        result.reason = why;
        result.time = tret;
      } else {
        result.ending = Ending::SolverFailed;
        result.reason = in.solver_message.empty() ? std::string(flag_name(flag))
                                                  : in.solver_message;
      }
      break;
    }
    // Timed rows up to the returned time (the end's own row covers a time equal to it).
    for (double tk = next_timed(); tk <= tret && tk < end_time; tk = next_timed()) {
      check(CVodeGetDky(sv.mem, tk, 0, ykv), "interpolation");
      if (!emit(tk, N_VGetArrayPointer(ykv))) { done = true; break; }
      advance_timed(tk);
    }
    if (done) break;
    t = tret;

    if (flag == CV_ROOT_RETURN) {
      std::vector<int> found(in.roots.size());
      CVodeGetRootInfo(sv.mem, found.data());
      const Root* limit = nullptr;
      const Root* stop = nullptr;
      bool row = false, threshold = false;
      std::vector<const Root*> exhausted;
      for (std::size_t k = 0; k < in.roots.size(); ++k) {
        if (!found[k]) continue;
        const Root& r = in.roots[k];
        switch (r.kind) {
          case Root::Kind::LimitMgO:
          case Root::Kind::LimitRadius: if (!limit) limit = &r; break;
          case Root::Kind::StopFraction:
          case Root::Kind::StopRadius:
          case Root::Kind::StopTemperature: if (!stop) stop = &r; break;
          case Root::Kind::RowFraction: row = true; break;
          case Root::Kind::HydrogenThreshold: threshold = true; break;
          case Root::Kind::Exhausted: exhausted.push_back(&r); break;
        }
      }
      if (limit) {
        const std::string why = limit->kind == Root::Kind::LimitMgO
                                    ? "MgO is exhausted (below its absolute tolerance): the Fe and Na fluxes scale with the Mg flux"
                                    : "the radius fell below 1e-6 of its start";
        if (emit(t, y)) {
          result.ending = Ending::OutOfLimits;
          result.reason = why;
          result.time = t;
        }
        break;
      }
      if (stop) {
        if (emit(t, y)) {
          result.ending = Ending::Stopped;
          result.time = t;
          result.reason = stop->kind == Root::Kind::StopFraction
                              ? std::string(element_name(stop->element)) + "=" + shortest_text(stop->value)
                          : stop->kind == Root::Kind::StopRadius ? "r=" + shortest_text(stop->value)
                                                                  : "T=" + shortest_text(stop->value);
        }
        break;
      }
      if (row && !emit(t, y)) break;
      if (!exhausted.empty()) {
        // The oxide is gone: its content to 0 and its flux stopped. A stop or a row at a
        // fraction of its element below the one it ran out at is reached here.
        const Root* gone_stop = nullptr;
        bool gone_row = false;
        for (const Root* e : exhausted) {
          const double f = tr.fraction(e->element, y);
          for (const Root& r : in.roots) {
            if (r.element != e->element || !(r.value < f)) continue;
            if (r.kind == Root::Kind::StopFraction && !gone_stop) gone_stop = &r;
            if (r.kind == Root::Kind::RowFraction) gone_row = true;
          }
          const int i = kElementOxide[static_cast<int>(e->element)];
          y[i] = 0.0;
          tr.exhaust(i);
        }
        in.have_last = false;
        if (gone_stop) {
          if (emit(t, y)) {
            result.ending = Ending::Stopped;
            result.time = t;
            result.reason = std::string(element_name(gone_stop->element)) + "=" +
                            shortest_text(gone_stop->value);
          }
          break;
        }
        if (gone_row && !emit(t, y)) break;
      }
      if (threshold || !exhausted.empty()) reinit(t);
    } else if (flag == CV_TSTOP_RETURN) {
      if (t >= until_t) {
        if (emit(t, y)) {
          result.ending = Ending::Stopped;
          result.time = t;
          result.reason = "t=" + shortest_text(until_t);
        }
        break;
      }
      // A corner of the path; its last row ends the run.
      if (corner + 1 >= o.path->time.size()) {
        if (emit(t, y)) {
          result.ending = Ending::Stopped;
          result.time = t;
          result.reason = "the end of the path";
        }
        break;
      }
      ++corner;
      reinit(t);
      set_stop_time();
    }
  }

  const auto st = statistics();
  result.steps = stats_before[0] + st[0];
  result.jacobian_evaluations = stats_before[1] + st[1];
  result.error_test_failures = stats_before[2] + st[2];
  result.nonlinear_failures = stats_before[3] + st[3];
  result.model_evaluations = tr.evaluations();
  if (o.mass_quadrature) {
    double tq = 0;
    if (CVodeGetQuad(sv.mem, &tq, sv.q) >= 0) result.mass_lost_integral = N_VGetArrayPointer(sv.q)[0];
    double M0 = 0.0, M = 0.0;
    for (int i = 0; i < kOxides; ++i) {
      M0 += tr.N0()[i] * MOLWT[i];
      M += std::max(y[i], 0.0) * MOLWT[i];
    }
    result.mass_lost = M0 - M;
  }
  return result;
}

struct RightHandSide::Impl {
  Impl(const Inputs& start, const Options& o) : options(o), tr(start, options) {
    check_options(options, tr);
  }
  Options options;
  Trajectory tr;
  StateRates s;
};

RightHandSide::RightHandSide(const Inputs& start, const Options& o)
    : impl_(std::make_unique<Impl>(start, o)) {}
RightHandSide::~RightHandSide() = default;

std::array<double, RightHandSide::kSize> RightHandSide::start() const {
  std::array<double, kSize> y{};
  std::copy(impl_->tr.N0().begin(), impl_->tr.N0().end(), y.begin());
  return y;
}

bool RightHandSide::operator()(double t, const double* y, double* dydt) {
  impl_->tr.rates(t, y, impl_->s);
  for (int i = 0; i < kOxides; ++i) dydt[i] = impl_->s.dN[i];
  for (int k = 0; k < 4; ++k) dydt[kOxides + k] = impl_->s.dL[k];
  return out_of_limits(impl_->s, impl_->tr).empty();
}

double RightHandSide::fraction(Element e, const double* y) const { return impl_->tr.fraction(e, y); }

std::int64_t RightHandSide::model_evaluations() const { return impl_->tr.evaluations(); }

}  // namespace dk::evolve
