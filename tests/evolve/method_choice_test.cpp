// The rule of --method auto on systems whose stiffness is known: Adams where the problem is
// not stiff, BDF where a fast mode holds Adams's steps at its stability limit; and the
// methods asked for outright.
#include "evolve/method_choice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "evolve/bad_options.h"
#include "integrator/cvodes_integrator.h"

namespace {

using dk::evolve::Method;
using dk::evolve::MethodChoice;
namespace integrator = dk::integrator;

// y0' = -lambda (y0 - cos t) - sin t, whose solution from y0(0) = 1 is cos t for every
// lambda: with lambda = 1e6 a mode that decays in a microsecond beside one of period 2 pi;
// y1' = -y1 beside it.
class Stiff : public integrator::OdeSystem {
 public:
  explicit Stiff(double lambda) : lambda_(lambda) {}
  int rates(double t, const double* y, double* dydt) override {
    ++evaluations;
    dydt[0] = -lambda_ * (y[0] - std::cos(t)) - std::sin(t);
    dydt[1] = -y[1];
    return 0;
  }
  std::int64_t evaluations = 0;

 private:
  double lambda_;
};

struct Outcome {
  std::int64_t evaluations;
  int changes;
  double y0, y1;
};

// From t = 0 to 20 with the method chosen after every step, as the trajectory's loop does.
Outcome integrate(double lambda, Method asked) {
  Stiff system(lambda);
  MethodChoice choice(asked, false);
  integrator::Settings s;
  s.method = choice.first();
  s.start = {1.0, 1.0};
  s.rtol = 1e-6;
  s.atol = {1e-10, 1e-10};
  s.max_steps_per_call = -1;
  integrator::CvodesIntegrator solver(system, s);
  solver.set_stop_time(20.0);
  for (integrator::StepEnd e = integrator::StepEnd::Step; e != integrator::StepEnd::StopTime;) {
    e = solver.step(20.0);
    EXPECT_NE(e, integrator::StepEnd::Failed) << solver.failure().text();
    if (e == integrator::StepEnd::Failed) break;
    if (const std::optional<integrator::Method> m = choice.after_step(solver.step_state()))
      solver.change_method(*m, solver.time());
  }
  return {system.evaluations, choice.changes(), solver.state()[0], solver.state()[1]};
}

TEST(MethodChoice, AStiffModeTurnsAutoToBdfAtLessCostThanAdams) {
  const Outcome adams = integrate(1e6, Method::Adams);
  const Outcome bdf = integrate(1e6, Method::Bdf);
  const Outcome automatic = integrate(1e6, Method::Auto);
  for (const Outcome& r : {adams, bdf, automatic}) {
    EXPECT_NEAR(r.y0, std::cos(20.0), 1e-4);
    EXPECT_NEAR(r.y1, std::exp(-20.0), 1e-9);
  }
  EXPECT_EQ(adams.changes, 0);
  EXPECT_EQ(bdf.changes, 0);
  EXPECT_GE(automatic.changes, 1);
  EXPECT_LT(automatic.evaluations, adams.evaluations);
}

TEST(MethodChoice, WithoutAStiffModeAutoStaysWithAdams) {
  const Outcome adams = integrate(1.0, Method::Adams);
  const Outcome automatic = integrate(1.0, Method::Auto);
  EXPECT_EQ(automatic.changes, 0);
  EXPECT_EQ(automatic.evaluations, adams.evaluations);
  EXPECT_EQ(automatic.y0, adams.y0);
  EXPECT_NEAR(automatic.y0, std::cos(20.0), 1e-4);
}

TEST(MethodChoice, TheMethodAskedForAndBackwardRuns) {
  struct Case {
    Method asked;
    bool backward;
    integrator::Method first;
  };
  const Case cases[] = {{Method::Auto, false, integrator::Method::Adams},
                        {Method::Adams, false, integrator::Method::Adams},
                        {Method::Bdf, false, integrator::Method::Bdf},
                        {Method::Auto, true, integrator::Method::Bdf},
                        {Method::Bdf, true, integrator::Method::Bdf}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(dk::evolve::method_name(c.asked)) + (c.backward ? " backward" : ""));
    MethodChoice choice(c.asked, c.backward);
    EXPECT_EQ(choice.first(), c.first);
    // Steps that fail over and over at one size and order: stiff for auto, nothing for the
    // others.
    integrator::StepState s;
    s.method = c.first;
    s.order = 1;
    s.last_step = 1e-3;
    bool changed = false;
    for (int k = 1; k <= 40; ++k) {
      s.steps = k;
      s.error_test_failures = k;
      changed = changed || choice.after_step(s).has_value();
    }
    EXPECT_EQ(changed, c.asked == Method::Auto && !c.backward);
  }
}

TEST(MethodChoice, MethodNames) {
  for (Method m : {Method::Auto, Method::Adams, Method::Bdf})
    EXPECT_EQ(dk::evolve::parse_method(dk::evolve::method_name(m)), m);
  EXPECT_EQ(dk::evolve::method_name(Method::Adams), "adams");
  try {
    (void)dk::evolve::parse_method("adam");
    ADD_FAILURE() << "accepted";
  } catch (const dk::evolve::BadOptions& e) {
    EXPECT_STREQ(e.what(), "--method takes auto, adams or bdf, not 'adam'; did you mean adams?");
  }
}

}  // namespace
