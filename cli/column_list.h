// The lines of --columns: each column's name, unit and meaning, as the tools list them.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace dk::cli {

struct ColumnLine {
  std::string_view name, unit, meaning;
};

// Where a line puts the unit and the meaning: each starts at its column (counted from 0
// at the line's start), or after `gap` blanks where the text before it reaches further.
struct ColumnLayout {
  std::size_t unit_at, unit_gap, meaning_at, meaning_gap;
};

// One line, its line feed included, appended to `out`.
void append_column_line(std::string& out, const ColumnLine& column, const ColumnLayout& layout);

// The lines of `columns` in their order.
std::string column_list(std::span<const ColumnLine> columns, const ColumnLayout& layout);

}  // namespace dk::cli
