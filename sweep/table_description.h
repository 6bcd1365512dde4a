// The sweep's table as a NetCDF file describes it (table/table_description.h): every
// column with the unit and meaning that --columns prints, and the shape its rows fill.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sweep/cases.h"
#include "table/table_description.h"

namespace dk::sweep {

// A column's unit and meaning as --columns prints them: CASE, a varied input field or a
// result column (an input field among them with its line in the input file).
table::ColumnText column_text(std::string_view name);

// The table of the block's cases. `axes` is the grid of a --set sweep, null for a
// --cases table; `shards` the N of --shard K/N. A grid in one block fills its axes'
// dimensions; a block of a split grid, or a case table, has a `case` dimension
// (unlimited for a block of a split sweep, so that ncrcat joins the blocks).
table::TableDescription sweep_table(const CaseSet& cases, const std::vector<Axis>* axes,
                                    Block block, std::uint64_t shards,
                                    std::vector<std::pair<std::string, std::string>> attributes);

}  // namespace dk::sweep
