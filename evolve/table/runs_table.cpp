#include "evolve/table/runs_table.h"

#include "core/decimal_digits.h"
#include "evolve/table/columns.h"

namespace dk::evolve {

bool is_trajectory_column(std::string_view name) {
  for (const ColumnInfo& c : kColumns)
    if (c.name == name) return true;
  return false;
}

std::vector<std::size_t> own_run_columns(const std::vector<const InputField*>& fields) {
  std::vector<std::size_t> own;
  for (std::size_t j = 0; j < fields.size(); ++j)
    if (!is_trajectory_column(fields[j]->name)) own.push_back(j);
  return own;
}

std::string runs_header_line(const std::vector<const InputField*>& fields, int columns) {
  std::string s = "RUN,";
  for (const std::size_t j : own_run_columns(fields)) {
    s += fields[j]->name;
    s += ',';
  }
  return s + header_line(columns);
}

std::string run_row_start(std::uint64_t run_number, const std::vector<std::size_t>& own,
                          const double* values) {
  // Each value as the trajectory's own are written (append_row): the shortest text that
  // reads back to the same double.
  std::string s = std::to_string(run_number) + ",";
  for (const std::size_t j : own) s += shortest_text(values[j]) + ",";
  return s;
}

}  // namespace dk::evolve
