// The trajectory's ODE system for integrators other than the program's (the benchmark's
// fixed-step loop compares one with it).
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "evolve/options.h"
#include "run/evaluation.h"

namespace dk::evolve {

// The state is the six oxides' moles, then ln(R/R0) of Mg, Si, Fe and O.
class RightHandSide {
 public:
  static constexpr int kSize = 10;
  RightHandSide(const Inputs& start, const Options& options);  // throws BadOptions
  ~RightHandSide();
  RightHandSide(const RightHandSide&) = delete;
  RightHandSide& operator=(const RightHandSide&) = delete;

  std::array<double, kSize> start() const;
  // dy/dt at (t, y); false where the model is outside its limits.
  bool operator()(double t, const double* y, double* dydt);
  double fraction(Element e, const double* y) const;
  std::int64_t model_evaluations() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace dk::evolve
