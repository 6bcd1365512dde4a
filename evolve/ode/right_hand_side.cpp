// The droplet system behind RightHandSide.
#include "evolve/ode/right_hand_side.h"

#include "evolve/ode/droplet_system.h"

namespace dk::evolve {

static_assert(RightHandSide::kSize == kStateSize);

struct RightHandSide::Impl {
  Impl(const Inputs& start, const Options& o) : options(o), system(start, options) {
    check_options(options, system.elements_held(), system.start_record().TEMP);
  }
  Options options;
  DropletSystem system;
  StateRates rates;
};

RightHandSide::RightHandSide(const Inputs& start, const Options& options)
    : impl_(std::make_unique<Impl>(start, options)) {}
RightHandSide::~RightHandSide() = default;

std::array<double, RightHandSide::kSize> RightHandSide::start() const {
  return impl_->system.start_state();
}

bool RightHandSide::operator()(double t, const double* y, double* dydt) {
  impl_->system.rates(t, y, impl_->rates);
  for (int i = 0; i < kOxides; ++i) dydt[i] = impl_->rates.dN[i];
  for (int k = 0; k < kIsotopeRatios; ++k) dydt[kOxides + k] = impl_->rates.dL[k];
  return out_of_limits(impl_->rates, impl_->system).empty();
}

double RightHandSide::fraction(Element e, const double* y) const {
  return impl_->system.fraction(e, y);
}

std::int64_t RightHandSide::model_evaluations() const { return impl_->system.evaluations(); }

}  // namespace dk::evolve
