// Input fields of the start given beside the input file (dravenkoltar-evolve --set
// NAME=VALUE, the keywords of the Python module's evolve_many): one value, which replaces
// the file's as an edited line would, or in the sweep's axis form (core/axis.h) the values
// of many runs.
#pragma once

#include <vector>

#include "core/axis.h"
#include "core/input_fields.h"
#include "evolve/options.h"

namespace dk::evolve {

// Whether a --set gives several runs: lin:A:B:N, log:A:B:N or a comma list (even one of a
// single count or value: lin:A:B:1 still asks for a table of runs). One value alone is an
// edit of the start.
bool is_axis_form(const Axis& axis);

// TEMP, PTOTAL and PH2 set beside a path that has a column of that name: the path's row at
// TIME 0 would replace the value at once. Throws BadOptions naming the field.
void check_fields_with_path(const std::vector<const InputField*>& fields, const Options& options);

}  // namespace dk::evolve
