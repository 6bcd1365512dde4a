// The droplet system as the integrator sees it: its rates through the model, the mass
// flux as a quadrature, and the events' root functions.
//
// The solver asks for the rates and the quadrature's integrand at the same state in turn,
// and its difference-quotient Jacobian perturbs one component of a state at a time. The
// rates depend on the time and the oxides alone, never on the isotope logarithms: two
// evaluations are remembered, a state whose time and oxides are bit for bit those of one
// of them has its rates without an evaluation, and so the Jacobian's four isotope columns
// cost none and are exactly 0, as evaluated ones are. One of the two, the anchor, is kept
// while the Jacobian's oxide columns, each one oxide away from it, take the other. A state
// outside the model's limits is a recoverable failure (a smaller step may stay within
// them), and the reason is kept for the ending's message. The solver's time is the
// direction's (evolve/direction.h): backward, the model is evaluated at t = -s and its
// rates reach the solver with their sign turned.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "evolve/direction.h"
#include "evolve/events.h"
#include "evolve/ode/droplet_system.h"
#include "evolve/ode/melt_ode.h"
#include "evolve/table/table_row.h"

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
  void forget_last_state() override { remembered_[0].valid = remembered_[1].valid = false; }

 private:
  // An evaluation: the solver's time, the state's oxides and the rates there.
  struct Remembered {
    bool valid = false;
    double t = 0;
    OxideArray N{};
    StateRates rates;
  };
  // How many oxides of y differ in their bits from r's (kOxides + 1: another time).
  static int oxides_apart(const Remembered& r, double t, const double* y);
  int evaluate_state(double t, const double* y);
  const StateRates& rates_now() const { return remembered_[current_].rates; }

  DropletSystem& system_;
  const std::vector<Root>& roots_;
  Direction direction_;
  std::array<Remembered, 2> remembered_;
  int anchor_ = 0;   // the slot kept while one oxide at a time is perturbed
  int current_ = 0;  // the slot of the state being answered
};

}  // namespace dk::evolve
