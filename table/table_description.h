// What a table holds besides its rows, for a file format that keeps it (NetCDF): each
// column's unit and meaning, the shape the rows fill, and the file's global texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dk::table {

// A column as --columns prints it. `whole` columns hold case or run numbers, stored as
// 64-bit integers; the others are doubles.
struct ColumnText {
  std::string name, unit, meaning;
  bool whole = false;
};

// One varied field of a grid: its name (a column's) and its values in grid order.
struct GridAxis {
  std::string name;
  std::vector<double> values;
};

struct TableDescription {
  enum class Shape {
    Grid,        // rows [first, first + rows) of the grid of `axes` in C order (the last
                 // axis varying fastest); each axis a dimension and coordinate variable
    Cases,       // one row a case along the dimension `case`; `axes`, when given, are
                 // the full grid that the cases are a block of, as attributes
    Trajectory,  // one row a time along the unlimited dimension `time`
    Runs,        // many trajectories, CF contiguous ragged arrays: the rows along `obs`,
                 // the first `run_columns` columns once per run along `run`
  };
  Shape shape = Shape::Cases;
  std::vector<ColumnText> columns;  // in table order
  std::vector<GridAxis> axes;
  std::uint64_t first = 0;      // Grid: the grid index of the first row
  std::uint64_t rows = 0;       // Grid, and Cases unless unlimited: the rows to come
  bool unlimited = false;       // Cases: an unlimited `case` dimension (a shard)
  std::size_t run_columns = 0;  // Runs: RUN and the run's own varied fields
  unsigned threads = 1;         // that may compress the rows (the sweep's jobs)
  // Global text attributes in order: the program and its version, the command line, the
  // input file's text ...
  std::vector<std::pair<std::string, std::string>> attributes;
};

}  // namespace dk::table

namespace dk::table {

// The command line as a shell would take it back: the words separated by blanks, a word
// with a blank or a character that the shell reads specially in single quotes.
std::string command_line_text(int argc, const char* const* argv);

enum class TableFormat { Csv, Netcdf };

// The value of --format: "csv" or "netcdf". Throws BadInput (core/program_exit.h) for
// another, with the nearest name.
TableFormat parse_table_format(std::string_view value);

}  // namespace dk::table
