// The cases of a parameter sweep: which input fields vary and the value of each in every
// case, generated on demand so that a sweep of ten million cases holds no more than a
// handful of them at any time.
//
// Two ways to give the cases:
//   --set NAME=VALUES (repeatable): NAME an input field (TEMP, PH2, RADIUS, WTFEO ...);
//     VALUES is a list "v1,v2,...", "lin:A:B:N" (N evenly spaced values from A to B)
//     or "log:A:B:N" (N values evenly spaced in log10 from A to B, both positive: the
//     values themselves, not their exponents).
//     Both ends of a range are produced exactly; N = 1 gives A alone. Several --set
//     options form their Cartesian product, the last one varying fastest (GridCases,
//     core/grid_cases.h).
//   --cases FILE.csv: the header names input fields, every further line is one case.
//     Cells are separated by commas; blanks around a cell and a pair of double quotes
//     around it are dropped; lines holding only blanks are skipped. So that a sweep's own
//     table can be fed back, a CASE column gives the case numbers, and the names of the
//     result columns that are not input fields are ignored with their cells.
//
// Field names are matched exactly (upper case); an unknown one is refused with the
// nearest name, found without regard to case.
//
// Numbers (list values, range ends, CSV cells) are field values (core/number_text.h): the
// input file's number forms and the words inf, infinity and nan, converted by the input
// file's own reader, so a case reads to the same double as a line of evap_input.dat
// holding the same text.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/axis.h"
#include "core/field_names.h"
#include "core/grid_cases.h"
#include "core/input_fields.h"
#include "core/parallel_options.h"
#include "core/program_exit.h"
#include "core/table_cases.h"
#include "sweep/rows.h"

namespace dk::sweep {

// A bad command line or case file, found before any case runs: the message names what is
// wrong; the program exits with status 2.
using dk::BadInput;

// An input or output failure while the sweep runs (the program exits with status 1).
using dk::WriteFailure;

using dk::Axis;
using dk::field_by_name;
using dk::nearest_field;
using dk::valid_field_names;

// The grid of --set (core/grid_cases.h) and the blocks of --shard (core/parallel_options.h)
// are core's, shared with dravenkoltar-evolve's runs.
using dk::CaseBatch;
using dk::CaseCursor;
using dk::CaseSet;
using dk::GridCases;

using dk::TableCases;

// The cases of a --cases file, whose columns that are results of a sweep's table (CASE
// aside) are ignored, so that a sweep's own table can be fed back.
inline TableCases cases_file(const std::string& path) {
  return TableCases(path, is_result_column, "the sweep");
}

using dk::Block;
using dk::shard_block;

}  // namespace dk::sweep
