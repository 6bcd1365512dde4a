// The table of many runs: RUN (from 1, counted over every run of the set, whatever the
// shard), the varied input fields that are not trajectory columns, in the order given,
// then the trajectory's columns (evolve/table/columns.h). A varied field that is a trajectory
// column (TEMP, PTOTAL, PH2, RADIUS, WTMGO, ...) is that column, so that every name
// appears once: its value in the run's first row, at TIME 0, is the run's. The rows of
// each run together, the runs in run order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/input_fields.h"
#include "evolve/table/columns.h"

namespace dk::evolve {

// Whether the trajectory has a column of this name.
bool is_trajectory_column(std::string_view name);

// The positions in `fields` of the varied fields that have a column of their own, in
// order.
std::vector<std::size_t> own_run_columns(const std::vector<const InputField*>& fields);

// The header line, with its line feed.
std::string runs_header_line(const std::vector<const InputField*>& fields,
                             int columns = kColumnCount);

// The start of each of a run's rows, before the trajectory's values: "3,0.5," for run 3
// (counted from 1) whose own columns hold 0.5. `values` are the run's values of every
// varied field.
std::string run_row_start(std::uint64_t run_number, const std::vector<std::size_t>& own,
                          const double* values);

}  // namespace dk::evolve
