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
#include "integrator/ode_system.h"

namespace dk::evolve {

class DropletOde : public integrator::OdeSystem {
 public:
  // Keeps references to both, which outlive it.
  DropletOde(DropletSystem& system, const std::vector<Root>& roots, Direction direction)
      : system_(system), roots_(roots), direction_(direction) {}

  int rates(double t, const double* y, double* dydt) override;
  // The melt's mass flux, g/s.
  int quadrature_rates(double t, const double* y, double* dqdt) override;
  int root_values(double t, const double* y, double* g) override;

  // The rates at the solver's time s and y evaluated for a row: afresh, and they replace the
  // remembered ones.
  const StateRates& evaluate_for_row(double t, const double* y);
  // The system changed (an oxide ran out): the remembered state no longer holds.
  void forget_last_state() { have_last_ = false; }

  // Why the model could not answer at a state the solver tried since clear_limit(), or
  // an empty text.
  const std::string& limit() const { return limit_; }
  void clear_limit() { limit_.clear(); }

 private:
  bool same_as_last(double t, const double* y) const;
  int evaluate_state(double t, const double* y);

  DropletSystem& system_;
  const std::vector<Root>& roots_;
  Direction direction_;
  StateRates rates_;
  std::string limit_;
  bool have_last_ = false;
  double last_t_ = 0;
  State last_y_{};
};

}  // namespace dk::evolve
