// The roots of the trajectory: which, their functions, and what a found one means.
#include "evolve/events.h"

#include <algorithm>
#include <limits>

#include "core/decimal_digits.h"
#include "model/constants.h"

namespace dk::evolve {

namespace {

// A δ is reached where the logarithm of its followed ratio is the one at that δ: a root
// on the state's own component, in either direction.
Root delta_root(Delta d, double value, const DropletSystem& system) {
  Root r{Root::Kind::StopDelta, Element::Mg, system.delta_scale().log_at(d, value), 0};
  r.delta = d;
  r.given = value;
  return r;
}

double delta_root_value(const Root& r, const double* y) {
  return y[kOxides + followed_ratio(r.delta)] - r.value;
}

}  // namespace

double time_stop(const Options& options) {
  double until_t = std::numeric_limits<double>::infinity();
  for (const Stop& s : options.stops)
    if (s.kind == Stop::Kind::Time) until_t = std::min(until_t, s.value);
  return until_t;
}

std::vector<Root> make_roots(const Options& options, const DropletSystem& system, const State& atol,
                             RowRoots& rows) {
  std::vector<Root> roots;
  for (const Stop& s : options.stops) {
    switch (s.kind) {
      case Stop::Kind::Time:
        break;
      case Stop::Kind::Fraction:
        // Falling through it; backward, rising (an element's fraction grows from 1).
        roots.push_back({Root::Kind::StopFraction, s.element, s.value, options.backward ? 1 : -1});
        break;
      case Stop::Kind::Radius:
        roots.push_back({Root::Kind::StopRadius, Element::Mg, s.value, 0});
        break;
      case Stop::Kind::Temperature:
        roots.push_back({Root::Kind::StopTemperature, Element::Mg, s.value, 0});
        break;
      case Stop::Kind::Delta:
        roots.push_back(delta_root(s.delta, s.value, system));
        break;
    }
  }
  rows.make(options, system, roots);
  roots.push_back({Root::Kind::LimitMgO, Element::Mg, atol[MgO], -1});
  roots.push_back({Root::Kind::LimitRadius, Element::Mg, kSmallestRadius * system.radius0(), -1});
  // Every other oxide present at the start runs out where it falls below its absolute
  // tolerance: below it the solver does not resolve the content (it may extrapolate it below
  // 0 however small its step), and nothing in the model depends on it any more.
  for (const Element e : {Element::Si, Element::Fe, Element::Na, Element::Ca, Element::Al})
    if (const int i = kElementOxide[static_cast<int>(e)]; system.present(i))
      roots.push_back({Root::Kind::Exhausted, e, atol[i], -1});
  if (options.path && !options.path->ph2.empty())
    roots.push_back({Root::Kind::HydrogenThreshold, Element::Mg, 0, 0});
  return roots;
}

void root_values(const std::vector<Root>& roots, const DropletSystem& system, double t,
                 const double* y, double* g) {
  const Conditions c = system.path().at(t);
  for (std::size_t k = 0; k < roots.size(); ++k) {
    const Root& r = roots[k];
    switch (r.kind) {
      case Root::Kind::StopFraction:
        g[k] = system.fraction(r.element, y) - r.value;
        break;
      case Root::Kind::RowFraction:
        g[k] = r.placed ? -1.0 : system.fraction(r.element, y) - r.value;
        break;
      case Root::Kind::StopDelta:
        g[k] = delta_root_value(r, y);
        break;
      case Root::Kind::RowDelta:
        g[k] = r.held != 0 ? r.held : delta_root_value(r, y);
        break;
      case Root::Kind::StopRadius:
      case Root::Kind::LimitRadius:
        g[k] = DropletSystem::radius(y, c.TEMP) - r.value;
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
        // Below it the oxygen pressure takes its hydrogen-free branch: a jump of the
        // right-hand side, so a solver stop.
        g[k] = c.PH2 - model::PH2_HYDROGEN_FREE;
        break;
    }
  }
}

FoundRoots classify(const std::vector<Root>& roots, const std::vector<int>& found) {
  FoundRoots f;
  for (std::size_t k = 0; k < roots.size(); ++k) {
    if (!found[k]) continue;
    const Root& r = roots[k];
    switch (r.kind) {
      case Root::Kind::LimitMgO:
      case Root::Kind::LimitRadius:
        if (!f.limit) f.limit = &r;
        break;
      case Root::Kind::StopFraction:
      case Root::Kind::StopRadius:
      case Root::Kind::StopTemperature:
      case Root::Kind::StopDelta:
        if (!f.stop) f.stop = &r;
        break;
      case Root::Kind::RowFraction:
      case Root::Kind::RowDelta:
        break;
      case Root::Kind::HydrogenThreshold:
        f.threshold = true;
        break;
      case Root::Kind::Exhausted:
        f.exhausted.push_back(&r);
        break;
    }
  }
  return f;
}

const Root* stop_below(const std::vector<Root>& roots, Element element, double f) {
  for (const Root& r : roots)
    if (r.kind == Root::Kind::StopFraction && r.element == element && r.value < f) return &r;
  return nullptr;
}

std::string limit_reason(const Root& limit) {
  return limit.kind == Root::Kind::LimitMgO ? "MgO is exhausted (below its absolute tolerance): "
                                              "the Fe and Na fluxes scale with the Mg flux"
                                            : "the radius fell below 1e-6 of its start";
}

std::string stop_reason(const Root& stop) {
  // The stop as the options gave it (a δ's root is at its logarithm: the δ given is kept),
  // in the words of the one printer of stops.
  Stop s{Stop::Kind::Temperature, stop.element, stop.value, stop.delta};
  if (stop.kind == Root::Kind::StopFraction) s.kind = Stop::Kind::Fraction;
  if (stop.kind == Root::Kind::StopRadius) s.kind = Stop::Kind::Radius;
  if (stop.kind == Root::Kind::StopDelta) {
    s.kind = Stop::Kind::Delta;
    s.value = stop.given;
  }
  return stop_text(s);
}

}  // namespace dk::evolve
