// Which of CVODES's methods the trajectory's next steps take: the one asked for, or with
// --method auto the one the problem's state calls for.
//
// Auto starts with Adams-Moulton (Newton iteration on the same Jacobian as BDF's), which
// needs fewer rate evaluations a step than BDF where the problem is not stiff. Adams's
// orders 1 and 2 (implicit Euler and the trapezoidal rule) are A-stable, its higher orders
// stable only for small steps: where the problem is stiff, CVODES keeps Adams at order 1
// or 2 and its steps are limited by stability, where otherwise it climbs to order 5 to 12
// within some ten steps of a start. Signs of stiffness, over the last kWindow steps (all of
// them since the last start, restart or change of method):
// - every one of them at order 2 or below, none failing (a corner of the path or the
//   hydrogen threshold holds the order down too, but fails steps), or
// - kStiffFailures failures of the error test or of the Newton iteration (not counting
//   those of a segment's first step, CVODES's guess of its size) while the step size
//   stayed within a factor 2 (accuracy that changes fast, as PH2 near the hydrogen
//   threshold, makes the steps fall, and after a start they grow; stability holds them at
//   one size).
// Either one, or a step that fails altogether, and the run goes on with BDF (a restart: CVODES
// fixes the method when it is created). After kBdfSteps steps of BDF it tries Adams again, and each
// time Adams is found stiff again within 2 kWindow steps of such a return, the BDF stretch before
// the next try doubles. Everything it reads is CVODES's counts, orders and step sizes, so the same
// run chooses the same way every time.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "evolve/method.h"
#include "integrator/cvodes_integrator.h"

namespace dk::evolve {

class MethodChoice {
 public:
  static constexpr int kWindow = 16;
  static constexpr int kStiffFailures = 6;
  static constexpr std::int64_t kBdfSteps = 50;

  // Backward, BDF whatever was asked (check_options refuses adams there).
  MethodChoice(Method asked, bool backward);

  integrator::Method first() const { return first_; }
  // After each accepted step, with the solver's state after it: the method the next steps
  // take where it changes, or nullopt.
  std::optional<integrator::Method> after_step(const integrator::StepState& s);
  // After a step that failed (the error test or the Newton iteration, repeatedly or at the
  // smallest step): BDF where auto was on Adams, the strongest sign of stiffness, and the
  // step is tried again from the last state reached; nullopt otherwise.
  std::optional<integrator::Method> after_failure(integrator::Method current);
  // The changes made so far.
  int changes() const { return changes_; }

 private:
  std::optional<integrator::Method> stiff();
  std::optional<integrator::Method> after_bdf_step();
  void changed();

  bool automatic_ = false;
  integrator::Method first_ = integrator::Method::Bdf;
  // Of each of the last kWindow steps: its failures, its order and its size; the counts
  // after the last step (since the solver's last start, restart or change).
  struct Step {
    std::int64_t failures = 0;
    int order = 0;
    double size = 0;
  };
  std::array<Step, kWindow> window_{};
  std::int64_t failures_in_window_ = 0;
  std::int64_t steps_ = 0, failures_after_ = 0;
  std::int64_t steps_in_method_ = 0;   // since the last change of method
  std::int64_t steps_in_segment_ = 0;  // since the last start, restart or change
  std::int64_t bdf_stretch_ = kBdfSteps;
  int changes_ = 0;
};

}  // namespace dk::evolve
