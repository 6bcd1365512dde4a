// The progress towards the stops.
#include "evolve/progress.h"

#include <algorithm>
#include <cmath>

#include "evolve/direction.h"

namespace dk::evolve {
namespace {

// (x - x0) / (x_stop - x0) within [0, 1]; 0 where it is not a number (a quantity that has
// not moved from a start that the stop equals, an element the melt does not hold).
double share(double x, double x0, double x_stop) {
  const double s = (x - x0) / (x_stop - x0);
  return s > 0 ? std::min(s, 1.0) : 0.0;
}

// t: the solver's time (the time run through, backward too); now: the trajectory's time.
double reached(const Stop& s, const DropletSystem& system, double t, double now, const double* y) {
  switch (s.kind) {
    case Stop::Kind::Time:
      return share(t, 0.0, s.value);
    case Stop::Kind::Fraction:
      return share(system.fraction(s.element, y), 1.0, s.value);
    case Stop::Kind::Radius:
      return share(DropletSystem::radius(y, system.path().at(now).TEMP), system.radius0(), s.value);
    case Stop::Kind::Temperature:
      return share(system.path().at(now).TEMP, system.path().at(0.0).TEMP, s.value);
    case Stop::Kind::Delta:
      break;
  }
  return share(system.delta(s.delta, y), system.delta_scale().delta(s.delta, 0.0), s.value);
}

}  // namespace

Progress progress_of(const Options& options, const DropletSystem& system, double t,
                     const double* y) {
  Progress p;
  const double now = Direction(options.backward).time(t);
  p.time = now;
  p.radius = DropletSystem::radius(y, system.path().at(now).TEMP);
  p.reached = -1;
  for (const Stop& s : options.stops) {
    const double r = reached(s, system, t, now, y);
    if (r > p.reached) {
      p.reached = r;
      p.nearest = stop_text(s);
    }
  }
  if (options.path) {
    const double r = share(t, 0.0, options.path->time.back());
    if (r > p.reached) {
      p.reached = r;
      p.nearest = "the end of the path";
    }
  }
  p.reached = std::max(p.reached, 0.0);
  return p;
}

}  // namespace dk::evolve
