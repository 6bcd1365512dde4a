// The events of a trajectory that the solver's root finding places: the stops at a
// fraction, a radius or a temperature, the rows at fractions (--at), the model's limits
// (MgO gone, the sphere evaporated), an oxide running out, and the hydrogen threshold,
// where the oxygen pressure changes branch. The stop at a time and the path's corners are
// the solver's stop times, not roots.
#pragma once

#include <string>
#include <vector>

#include "evolve/droplet_system.h"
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
// an oxide's content or the hydrogen pressure.
struct Root {
  enum class Kind {
    StopFraction,
    StopRadius,
    StopTemperature,
    RowFraction,
    LimitMgO,
    LimitRadius,
    HydrogenThreshold,
    Exhausted
  } kind;
  Element element = Element::Mg;  // for Exhausted: the oxide's element
  double value = 0;
  int direction = 0;  // -1: falling through the value only
  // A row at a fraction that has been written: fractions only fall, so the row is not met
  // again, and its function is held at -1 from then on. Left at f - F, it would stay 0 at
  // the row's own time, where the solver's next step looks for roots again and refuses a
  // root "at and very near" the time it starts from.
  bool placed = false;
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

// The ending's reason for a limit ("MgO is exhausted ...") or a stop ("Mg=0.1", "r=0.2").
std::string limit_reason(const Root& limit);
std::string stop_reason(const Root& stop);

// Marks as placed the rows at fractions among the roots found, and every row of `element`
// below the fraction f, which an oxide running out at f has passed.
void place_rows(std::vector<Root>& roots, const std::vector<int>& found);
void place_rows_below(std::vector<Root>& roots, Element element, double f);

}  // namespace dk::evolve
