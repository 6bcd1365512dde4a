// A sweep's cases as asked for from Python: the varied fields, their values, and how many
// cases they make.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/input_fields.h"

namespace dk::python {

struct SweepPlan {
  std::vector<const dk::InputField*> fields;
  std::vector<std::vector<double>> values;  // one list per varied field
  bool grid = true;
  std::uint64_t total = 0;
};

// The plan for these fields and arrays: a grid (their Cartesian product) or, with
// grid = false, the arrays zipped. A KeyError for an unknown field; a ValueError for a
// field given twice, values that are not a 1-D array of finite numbers, an empty sweep,
// zipped arrays of different lengths, or a grid of more than 2^64 cases.
SweepPlan plan_sweep(const std::vector<std::string>& names, const pybind11::list& arrays,
                     bool grid);

}  // namespace dk::python
