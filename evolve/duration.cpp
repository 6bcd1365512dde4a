// The time to the first stop at the start's rates.
#include "evolve/duration.h"

#include <cmath>
#include <limits>

#include "evolve/ode/droplet_system.h"

namespace dk::evolve {
namespace {

// The time to change by `change` at `rate` (the run's own direction), where it gets there.
double time_to(double change, double rate) {
  const double t = change / rate;
  return t > 0 && std::isfinite(t) ? t : std::numeric_limits<double>::infinity();
}

}  // namespace

EstimatedEnd estimated_end(const Inputs& start, const Options& options) {
  const DropletSystem system(start, options);
  StateRates s;
  system.start_rates(s);
  const double direction = options.backward ? -1.0 : 1.0;
  const OxideArray& N0 = system.N0();
  EstimatedEnd end{std::numeric_limits<double>::infinity(), ""};
  for (const Stop& stop : options.stops) {
    double t = std::numeric_limits<double>::infinity();
    switch (stop.kind) {
      case Stop::Kind::Time:
        t = stop.value;
        break;
      case Stop::Kind::Fraction: {
        const bool o = stop.element == Element::O;
        const int i = o ? 0 : kElementOxide[static_cast<int>(stop.element)];
        const double n = o ? DropletSystem::oxygen(N0) : N0[i];
        const double dn = o ? DropletSystem::oxygen(s.dN) : s.dN[i];
        t = time_to((stop.value - 1.0) * n, direction * dn);
        break;
      }
      case Stop::Kind::Radius:
        t = time_to(stop.value - system.radius0(), direction * (s.dVdt / s.area));
        break;
      case Stop::Kind::Temperature: {
        const Conditions c = system.path().at(0.0);
        t = time_to(stop.value - c.TEMP, direction * c.dTEMPdt);
        break;
      }
      case Stop::Kind::Delta:
        t = time_to(system.delta_scale().log_at(stop.delta, stop.value),
                    direction * s.dL[followed_ratio(stop.delta)]);
        break;
    }
    if (t < end.time) end = {t, stop_text(stop)};
  }
  return end;
}

}  // namespace dk::evolve
