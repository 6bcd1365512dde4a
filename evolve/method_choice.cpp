// The rule of --method auto (evolve/method_choice.h).
#include "evolve/method_choice.h"

#include <cmath>

namespace dk::evolve {

using integrator::StepState;

MethodChoice::MethodChoice(Method asked, bool backward)
    : automatic_(asked == Method::Auto && !backward),
      first_(asked == Method::Adams || automatic_ ? integrator::Method::Adams
                                                  : integrator::Method::Bdf) {}

std::optional<integrator::Method> MethodChoice::after_step(const StepState& s) {
  if (!automatic_) return std::nullopt;
  // The solver's counts start again at a restart: the failures of this step are those
  // counted since it, and the window starts afresh.
  const bool restarted = s.steps < steps_ || s.steps == 1;
  const std::int64_t failures = s.error_test_failures + s.nonlinear_failures;
  // The first step's failures are those of CVODES's guess of its size, no sign of anything.
  const std::int64_t new_failures = restarted ? 0 : failures - failures_after_;
  if (restarted) {
    steps_in_segment_ = 0;
    failures_in_window_ = 0;
  }
  steps_ = s.steps;
  failures_after_ = failures;
  Step& slot = window_[steps_in_segment_ % kWindow];
  failures_in_window_ += new_failures - (steps_in_segment_ < kWindow ? 0 : slot.failures);
  const double size_before = slot.size;  // kWindow steps ago, once the window is full
  slot = {new_failures, s.order, std::abs(s.last_step)};
  ++steps_in_segment_;
  ++steps_in_method_;
  if (s.method == integrator::Method::Bdf) return after_bdf_step();
  if (steps_in_segment_ < kWindow) return std::nullopt;
  bool low_order = true;
  for (const Step& w : window_) low_order = low_order && w.order <= 2;
  const double growth = std::abs(s.last_step) / size_before;
  const bool stability_limited =
      failures_in_window_ >= kStiffFailures && growth >= 0.5 && growth <= 2.0;
  // Low orders without failures: no corner or threshold holding the order down.
  if ((low_order && failures_in_window_ == 0) || stability_limited) return stiff();
  return std::nullopt;
}

std::optional<integrator::Method> MethodChoice::after_failure(integrator::Method current) {
  if (!automatic_ || current != integrator::Method::Adams) return std::nullopt;
  return stiff();
}

std::optional<integrator::Method> MethodChoice::stiff() {
  // Stiff again soon after a return from BDF: stay with BDF twice as long next time.
  if (changes_ > 0 && steps_in_method_ <= 2 * kWindow) bdf_stretch_ *= 2;
  changed();
  return integrator::Method::Bdf;
}

std::optional<integrator::Method> MethodChoice::after_bdf_step() {
  if (steps_in_method_ < bdf_stretch_) return std::nullopt;
  changed();
  return integrator::Method::Adams;
}

void MethodChoice::changed() {
  ++changes_;
  steps_in_method_ = 0;
  steps_in_segment_ = 0;
  failures_in_window_ = 0;
  steps_ = 0;
  failures_after_ = 0;
}

}  // namespace dk::evolve
