#include "ablate/sphere_ode.h"

namespace dk::ablate {

SphereOde::SphereOde(const TracerSphere& sphere, double start_radius, double speed,
                     std::optional<double> fraction_stop)
    : sphere_(sphere), start_radius_(start_radius), speed_(speed), fraction_stop_(fraction_stop) {}

double SphereOde::fraction(double t, const double* u, int k) const {
  const double s = radius(t) / start_radius_;
  return s * s * s * sphere_.mean_value(u, k);
}

int SphereOde::rates(double t, const double* y, double* dydt) {
  ++evaluations_;
  const double r = radius(t);
  // Past the centre (a trial step beyond the last radius) there is no sphere: a smaller
  // step, which the stop time bounds, finds one.
  if (!(r > 0)) return 1;
  sphere_.rates(r, speed_, y, dydt);
  return 0;
}

int SphereOde::quadrature_rates(double t, const double* y, double* dqdt) {
  const double r = radius(t);
  if (!(r > 0)) return 1;
  // dF_lost/dt = 4 pi R^2 J / (4 pi R0^3 / 3), J = beta v u_s.
  const double area = 3 * (r / start_radius_) * (r / start_radius_) / start_radius_;
  for (int k = 0; k < sphere_.tracers(); ++k)
    dqdt[k] = area * sphere_.tracer(k).beta * speed_ * sphere_.surface_value(r, speed_, y, k);
  return 0;
}

int SphereOde::root_values(double t, const double* y, double* g) {
  g[0] = fraction(t, y, 0) - *fraction_stop_;
  return 0;
}

}  // namespace dk::ablate
