// The stats dict of the package's results.
#include "solver_stats.h"

namespace py = pybind11;

namespace dk::python {

py::dict solver_stats(std::initializer_list<Count> before, const dk::integrator::Statistics& solver,
                      Count evaluations, std::initializer_list<Count> after) {
  py::dict stats;
  for (const Count& c : before) stats[c.name] = c.value;
  stats["steps"] = solver.steps;
  stats[evaluations.name] = evaluations.value;
  stats["jacobian_evaluations"] = solver.jacobian_evaluations;
  stats["error_test_failures"] = solver.error_test_failures;
  stats["nonlinear_failures"] = solver.nonlinear_failures;
  for (const Count& c : after) stats[c.name] = c.value;
  return stats;
}

}  // namespace dk::python
