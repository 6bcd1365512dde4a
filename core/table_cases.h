// The cases of a CSV file (dravenkoltar-sweep --cases, dravenkoltar-evolve --cases): the
// header names input fields, every further line is one case. Cells are separated by
// commas; blanks around a cell and a pair of double quotes around it are dropped; lines
// holding only blanks are skipped. A CASE column gives the case numbers (whole numbers from
// 1), which the cases then carry; the columns that the program's `ignored` names (the
// results of a sweep's own table, so that one can be fed back) are skipped with their
// cells. An unknown name is refused with the nearest one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/grid_cases.h"
#include "core/input_fields.h"

namespace dk {

// Construction reads the whole file once, checking every line and counting the cases
// (nothing is kept); the cursors read it again as the cases are taken, and throw
// WriteFailure ("... changed or became unreadable during DURING") where it has changed.
class TableCases final : public CaseSet {
 public:
  // Throws BadInput.
  TableCases(std::string path, const std::function<bool(std::string_view)>& ignored,
             std::string during);
  const std::vector<const InputField*>& fields() const override { return fields_; }
  std::uint64_t size() const override { return rows_; }
  std::unique_ptr<CaseCursor> open(std::uint64_t first) const override;
  // Whether the file has a CASE column, whose numbers the batches carry.
  bool numbered() const { return numbered_; }

 private:
  std::string path_;
  std::string during_;
  std::vector<const InputField*> fields_;
  std::vector<int> roles_;  // per column: the index in fields_, or -1 ignored, -2 CASE
  bool numbered_ = false;
  std::uint64_t rows_ = 0;
};

}  // namespace dk
