// What the trajectory's loop asks of a melt's ODE system, well mixed or zoned: its state's
// size and solver settings, rows, the bulk quantities that the stops and rows at fractions
// and δ are of, and an oxide run out.
#pragma once

#include <string>

#include "evolve/ode/droplet_system.h"
#include "evolve/table/columns.h"
#include "integrator/cvodes_integrator.h"
#include "integrator/ode_system.h"

namespace dk::evolve {

// With Options::mass_quadrature: the mass lost, g, then each oxide's moles lost, mol.
inline constexpr int kQuadratures = 1 + kOxides;

class MeltOde : public integrator::OdeSystem {
 public:
  virtual int size() const = 0;
  // The settings of the well-mixed state (settings.start, atol, ... of its ten
  // components) made this system's.
  virtual void adapt(integrator::Settings& settings) const = 0;
  // The well-mixed state of the melt in y taken together: its oxides' moles and ln(R/R0)
  // of its isotope ratios (y itself for a well-mixed melt).
  virtual const double* bulk(double t, const double* y) = 0;
  // The rates at (t, y) evaluated for a row: afresh, and they replace the remembered ones.
  virtual const StateRates& evaluate_for_row(double t, const double* y) = 0;
  // The row of (t, y), whose rates evaluate_for_row gave last.
  virtual Row make_row(double t, const double* y, const StateRates& s) = 0;
  // The oxide ran out: its content in y to 0.
  virtual void exhaust(int oxide, double* y) = 0;
  // The system changed (an oxide ran out): the remembered state no longer holds.
  virtual void forget_last_state() = 0;

  // Why the model could not answer at a state the solver tried since clear_limit(), or
  // an empty text.
  const std::string& limit() const { return limit_; }
  void clear_limit() { limit_.clear(); }

 protected:
  std::string limit_;
};

}  // namespace dk::evolve
