// The solver's counts of a trajectory or an ablation run as the package's results hold
// them: one dict, `stats`, made in one place from the result's integrator::Statistics.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <initializer_list>

#include "integrator/statistics.h"

namespace dk::python {

// A count of the result's own beside the solver's.
struct Count {
  const char* name;
  std::int64_t value;
};

// {before..., "steps", evaluations, "jacobian_evaluations", "error_test_failures",
// "nonlinear_failures", after...}: a trajectory's ({}, model_evaluations,
// {method_changes}), an ablation's ({cells}, rate_evaluations, {}).
pybind11::dict solver_stats(std::initializer_list<Count> before,
                            const dk::integrator::Statistics& solver, Count evaluations,
                            std::initializer_list<Count> after);

}  // namespace dk::python
