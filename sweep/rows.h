// The sweep's table rows.
//
// One header line, then one line per case in case order. Columns: CASE (from 1, counted
// over the whole sweep, whatever the shard, or the numbers of a case table's own CASE
// column), the varied input fields in the order given, except those that are result
// columns as well, every quantity of evap_output.dat in report order under its name (the
// oxide arrays as XMELT_MGO .. XMELT_AL2O3 and VOXIDE_MGO .. VOXIDE_AL2O3), then
// ALPHAACTO, FACTORMG24, FACTORSI28 and FACTORFE54. So every name appears once: a varied
// TEMP is the report's TEMP column, which holds the case's value. Each value is the shortest text
// that reads back to the same double (std::to_chars): 2000, 1e-04, 0.30000000000000004, inf, -inf,
// nan, and -nan for a NaN with its sign bit set (0/0 on x86-64). Lines end with a line feed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/input_fields.h"
#include "core/quantity.h"
#include "core/run_record.h"

namespace dk::sweep {

// A result column: the quantity's name and where it is in the run record.
struct Column {
  std::string_view name;
  Quantity quantity;
};

// The result columns after the varied fields, in table order.
const std::vector<Column>& result_columns();

// Whether a result column has this name.
bool is_result_column(std::string_view name);

// The positions in `fields` of the varied fields that have a column of their own (those
// that are not result columns), in order.
std::vector<std::size_t> own_columns(const std::vector<const InputField*>& fields);

// The header line and the row of a case, each appended to `out` with its line feed. The
// row's `values` are those of the varied fields that have their own column.
void append_header(std::string& out, const std::vector<const InputField*>& fields);
void append_row(std::string& out, std::uint64_t case_number, const double* values,
                std::size_t nvalues, const RunRecord& rec);

// The same row as numbers (for a sink that takes values, table/table_sink.h), into
// `out`, which has room for 1 + nvalues + result_columns().size(): each value as its text
// reads back, so a NaN is the default quiet NaN with its sign.
void row_values(double* out, std::uint64_t case_number, const double* values, std::size_t nvalues,
                const RunRecord& rec);

}  // namespace dk::sweep
