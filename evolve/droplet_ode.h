// The droplet system as the integrator sees it: its rates through the model, the mass
// flux as a quadrature, and the events' root functions.
//
// The solver asks for the rates and the quadrature's integrand at the same state in turn;
// the state evaluated last is remembered, so that the second costs no evaluation. A state
// outside the model's limits is a recoverable failure (a smaller step may stay within
// them), and the reason is kept for the ending's message. The solver's time is the
// direction's (evolve/direction.h): backward, the model is evaluated at t = -s and its
// rates reach the solver with their sign turned.
#pragma once

#include <string>
#include <vector>

#include "evolve/direction.h"
#include "evolve/droplet_system.h"
#include "evolve/events.h"
#include "evolve/melt_ode.h"
#include "evolve/table_row.h"

namespace dk::evolve {

class DropletOde : public MeltOde {
 public:
  // Keeps references to both, which outlive it.
  DropletOde(DropletSystem& system, const std::vector<Root>& roots, Direction direction)
      : system_(system), roots_(roots), direction_(direction) {}

  int rates(double t, const double* y, double* dydt) override;
  // The melt's mass flux, g/s.
  int quadrature_rates(double t, const double* y, double* dqdt) override;
  int root_values(double t, const double* y, double* g) override;

  int size() const override { return kStateSize; }
  void adapt(integrator::Settings&) const override {}
  const double* bulk(double, const double* y) override { return y; }
  const StateRates& evaluate_for_row(double t, const double* y) override;
  Row make_row(double t, const double* y, const StateRates& s) override {
    return evolve::make_row(t, y, s, system_);
  }
  void exhaust(int oxide, double* y) override { y[oxide] = 0.0; }
  void forget_last_state() override { have_last_ = false; }

 private:
  bool same_as_last(double t, const double* y) const;
  int evaluate_state(double t, const double* y);

  DropletSystem& system_;
  const std::vector<Root>& roots_;
  Direction direction_;
  StateRates rates_;
  bool have_last_ = false;
  double last_t_ = 0;
  State last_y_{};
};

}  // namespace dk::evolve
