// The events of a trajectory that the solver's root finding places: the stops at a
// fraction, a radius, a temperature or a δ, the rows at fractions and δ (--at), the model's limits
// (MgO gone, the sphere evaporated), an oxide running out, and the hydrogen threshold,
// where the oxygen pressure changes branch. The stop at a time and the path's corners are
// the solver's stop times, not roots.
#pragma once

#include <string>
#include <vector>

#include "evolve/ode/droplet_system.h"
#include "evolve/options.h"

namespace dk::evolve {

// A sphere this fraction of its starting radius has evaporated; the model says nothing
// about the last dust of it.
inline constexpr double kSmallestRadius = 1e-6;

// The latest time a trajectory reaches, s (3e12 years). A droplet that has not reached its
// stop by then hardly evaporates; beyond it the time's resolution (16384 s at 1e20 s)
// becomes coarser than the solver's steps can be resolved with.
inline constexpr double kLatestTime = 1e20;

// A root function of (t, y): value - `value` of a fraction, the radius, the temperature,
// an oxide's content, the hydrogen pressure, or the logarithm of an isotope ratio
// (ln(R/R0), whose value at the δ asked for is `value`).
struct Root {
  enum class Kind {
    StopFraction,
    StopRadius,
    StopTemperature,
    StopDelta,
    RowFraction,
    RowDelta,
    LimitMgO,
    LimitRadius,
    HydrogenThreshold,
    Exhausted
  } kind;
  Element element = Element::Mg;  // for Exhausted: the oxide's element
  double value = 0;
  int direction = 0;  // -1: falling through the value only, +1: rising only
  // A row at a fraction that has been written: fractions only fall, so the row is not met
  // again, and its function is held at -1 from then on. Left at f - F, it would stay 0 at
  // the row's own time, where the solver's next step looks for roots again and refuses a
  // root "at and very near" the time it starts from.
  bool placed = false;
  // For a δ: which, and the δ asked for, permil (`value` is the logarithm it is at).
  Delta delta = Delta::D25Mg;
  double given = 0;
  // A row at a δ just written, held on the side of its value that the crossing went to
  // (+1 or -1) until the state is strictly on that side: the next step then does not find
  // it again at the row's own time, and a later crossing back is found as a row of its
  // own. 0: not held.
  int held = 0;
  // A row reached at least once (at the start, for a δ row at the start's own value).
  bool reached = false;
};

// The earliest stop at a time, s (infinity for none).
double time_stop(const Options& options);

// The roots in the solver's order: stops, rows at fractions, the limits, the oxides that
// can run out, the hydrogen threshold where the path moves PH2. atol: the solver's
// absolute tolerances, below which an oxide has run out.
std::vector<Root> make_roots(const Options& options, const DropletSystem& system,
                             const State& atol);
// The root functions at (t, y).
void root_values(const std::vector<Root>& roots, const DropletSystem& system, double t,
                 const double* y, double* g);

// The roots found at one time, by what they mean: the first limit and the first stop (in
// the roots' order), whether a row is asked for, whether PH2 crossed its threshold, and
// the oxides that ran out.
struct FoundRoots {
  const Root* limit = nullptr;
  const Root* stop = nullptr;
  bool row = false, threshold = false;
  std::vector<const Root*> exhausted;
};
FoundRoots classify(const std::vector<Root>& roots, const std::vector<int>& found);

// What an oxide running out at fraction f of its element reaches at once: the stops and
// rows at fractions below f, which the content, now 0, has passed.
struct ReachedBelow {
  const Root* stop = nullptr;  // the first
  bool row = false;
};
void reached_below(const std::vector<Root>& roots, Element element, double f,
                   ReachedBelow& reached);

// The rows at a δ found at this time held on the side they crossed to, and the held ones
// that the state y is strictly on that side of let go.
void hold_delta_rows(std::vector<Root>& roots, const std::vector<int>& found);
void release_delta_rows(std::vector<Root>& roots, const double* y);

// The rows asked for that were never reached, as the options give them ("--at Mg=0.05",
// "--at D25MG=50").
std::vector<std::string> rows_not_reached(const std::vector<Root>& roots);

// The ending's reason for a limit ("MgO is exhausted ...") or a stop ("Mg=0.1", "r=0.2").
std::string limit_reason(const Root& limit);
std::string stop_reason(const Root& stop);

// Marks as placed the rows at fractions among the roots found, and every row of `element`
// below the fraction f, which an oxide running out at f has passed.
void place_rows(std::vector<Root>& roots, const std::vector<int>& found);
void place_rows_below(std::vector<Root>& roots, Element element, double f);

}  // namespace dk::evolve
