// The trajectory's table, and a table of runs, as a NetCDF file describes them
// (table/table_description.h): the columns with the units and meanings of --columns.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/input_fields.h"
#include "table/table_description.h"

namespace dk::evolve {

using Attributes = std::vector<std::pair<std::string, std::string>>;

// One trajectory: its rows along `time`.
// Its first `columns` columns (kColumnCount, or kAllColumnCount with a zoned melt's).
table::TableDescription trajectory_table(Attributes attributes, int columns);

// Many runs of the varied `fields`: RUN and the runs' own varied fields once per run,
// their rows as contiguous ragged arrays. The runs of a grid of --set axes name it in the
// attributes grid_axes and grid_NAME (the sweep's), so that a reader can put each run, by
// its RUN, in its place (`axes` empty for the rows of a cases file, which are no grid).
table::TableDescription runs_table(const std::vector<const InputField*>& fields,
                                   Attributes attributes, int columns,
                                   std::vector<table::GridAxis> axes = {});

}  // namespace dk::evolve
