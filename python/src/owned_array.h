// A NumPy array that takes over a vector's buffer, without a copy.
#pragma once

#include <pybind11/numpy.h>

#include <memory>
#include <vector>

namespace dk::python {

template <typename T>
pybind11::array_t<T> owned_array(std::vector<T>&& values) {
  if (values.empty()) return pybind11::array_t<T>(0);
  auto owned = std::make_unique<std::vector<T>>(std::move(values));
  const T* data = owned->data();
  const auto size = static_cast<pybind11::ssize_t>(owned->size());
  pybind11::capsule owner(owned.get(), [](void* p) { delete static_cast<std::vector<T>*>(p); });
  owned.release();
  return pybind11::array_t<T>(size, data, owner);
}

}  // namespace dk::python
