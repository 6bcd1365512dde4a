// _atomic_masses: the isotope masses of core/isotope_masses.h, u, by isotope ("24Mg"), for
// the package's ATOMIC_MASSES.
#include "core/isotope_masses.h"
#include "bindings.h"

namespace py = pybind11;

namespace dk::python {

void register_isotope_masses(py::module_& m) {
  m.def("_atomic_masses", [] {
    py::dict masses;
    for (const IsotopeMass& i : kIsotopeMasses) masses[py::str(std::string(i.isotope))] = i.mass;
    return masses;
  });
}

}  // namespace dk::python
