// The tracer sphere of an ablation input as the integrator sees it: the state's rates at
// time t, the fraction of each tracer lost as quadratures, and the fraction-remaining stop
// as a root.
#pragma once

#include <cstdint>
#include <optional>

#include "integrator/ode_system.h"
#include "sphere/tracer_sphere.h"

namespace dk::ablate {

class SphereOde final : public integrator::OdeSystem {
 public:
  // A sphere of radius `start_radius` (cm) at t = 0 receding at `speed` (cm/s).
  SphereOde(const TracerSphere& sphere, double start_radius, double speed,
            std::optional<double> fraction_stop);

  double radius(double t) const { return start_radius_ - speed_ * t; }
  // (R/R0)^3 times the mean value: the fraction of tracer k remaining.
  double fraction(double t, const double* u, int k) const;
  std::int64_t rate_evaluations() const { return evaluations_; }

  int rates(double t, const double* y, double* dydt) override;
  int quadrature_rates(double t, const double* y, double* dqdt) override;
  int root_values(double t, const double* y, double* g) override;

 private:
  const TracerSphere& sphere_;
  double start_radius_, speed_;
  std::optional<double> fraction_stop_;
  std::int64_t evaluations_ = 0;
};

}  // namespace dk::ablate
