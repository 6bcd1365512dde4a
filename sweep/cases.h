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
//     options form their Cartesian product, the last one varying fastest.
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
#include "core/input_fields.h"
#include "core/program_exit.h"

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

// Consecutive cases as a cursor hands them out.
struct CaseBatch {
  std::uint64_t count = 0;
  std::vector<double> values;          // count rows of one value per varied field, after decode()
  std::vector<std::uint64_t> numbers;  // the case numbers, when the cases carry their own
  std::string text;                    // a table's lines, between take() and decode()
};

// Hands out the cases in order from the case it was opened at. Throws WriteFailure.
class CaseCursor {
 public:
  virtual ~CaseCursor() = default;
  // Takes the next `count` cases. The sweep calls this under its lock, so it does only
  // what must go in order (for a table, reading the lines).
  virtual void take(std::uint64_t count, CaseBatch& batch) = 0;
  // Fills batch.values; safe on any thread, alongside take().
  virtual void decode(CaseBatch& batch) const = 0;
  // The values of the next case, one per varied field.
  void next(double* values);
};

class CaseSet {
 public:
  virtual ~CaseSet() = default;
  // The varied fields, in column order.
  virtual const std::vector<const InputField*>& fields() const = 0;
  virtual std::uint64_t size() const = 0;
  // A cursor at case `first` (0-based).
  virtual std::unique_ptr<CaseCursor> open(std::uint64_t first) const = 0;
};

// The Cartesian product of the axes, the last varying fastest. No axes: one case that
// varies nothing (the base file itself).
class GridCases final : public CaseSet {
 public:
  explicit GridCases(std::vector<Axis> axes);  // throws BadInput (a field twice, too many)
  const std::vector<const InputField*>& fields() const override { return fields_; }
  std::uint64_t size() const override { return size_; }
  std::unique_ptr<CaseCursor> open(std::uint64_t first) const override;
  const std::vector<Axis>& axes() const { return axes_; }

 private:
  std::vector<Axis> axes_;
  std::vector<const InputField*> fields_;
  std::uint64_t size_ = 1;
};

// The rows of a CSV file. Construction reads the whole file once, checking every line
// and counting the cases (nothing is kept); the cursors read it again as the sweep goes.
// A CASE column's cells are whole numbers from 1, which the rows then carry.
class TableCases final : public CaseSet {
 public:
  explicit TableCases(std::string path);  // throws BadInput
  const std::vector<const InputField*>& fields() const override { return fields_; }
  std::uint64_t size() const override { return rows_; }
  std::unique_ptr<CaseCursor> open(std::uint64_t first) const override;

 private:
  std::string path_;
  std::vector<const InputField*> fields_;
  std::vector<int> roles_;  // per column: the index in fields_, or -1 ignored, -2 CASE
  bool numbered_ = false;
  std::uint64_t rows_ = 0;
};

// The cases [first, first + count) of the K-th of N contiguous blocks of `total` cases
// (K from 1); the blocks differ in size by at most one case, the larger ones first.
struct Block {
  std::uint64_t first;
  std::uint64_t count;
};
Block shard_block(std::uint64_t total, std::uint64_t k, std::uint64_t n);

}  // namespace dk::sweep
