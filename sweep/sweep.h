// Evaluating the cases of a sweep and writing the table.
//
// A case is computed exactly as the program computes a run on an input file that holds the
// base file with the case's values on the lines of the varied fields: the first reading,
// the magnesium pair, the second reading (which restores what the magnesium pair
// overwrote), the silicon and iron pairs, the oxygen estimate and the diffusion-model
// quantities, through the program's own compute_run with no console.
//
// The table: one header line, then one line per case in case order. Columns: CASE (from 1,
// counted over the whole sweep, whatever the shard), the varied input fields in the order
// given, every quantity of evap_output.dat in report order under its name (the oxide
// arrays as XMELT_MGO .. XMELT_AL2O3 and VOXIDE_MGO .. VOXIDE_AL2O3), then ALPHAACTO,
// FACTORMG24, FACTORSI28 and FACTORFE54. Each value is the shortest text that reads back
// to the same double (std::to_chars): 2000, 1e-04, 0.30000000000000004, inf, -inf, nan,
// and -nan for a NaN with its sign bit set (0/0 on x86-64). Lines end with a line feed.
//
// Cases are evaluated by worker threads in blocks; the blocks are written in case order
// through a window of a few blocks per thread, so the bytes do not depend on the number of
// threads and the memory does not grow with the number of cases.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "driver/input_fields.h"
#include "driver/run_record.h"
#include "report/quantity.h"
#include "sweep/cases.h"

namespace dk::sweep {

// The run of one case on the base file.
class CaseEvaluator {
 public:
  // `base` is the base file's bytes; throws dk::IoFailure when the reader rejects them.
  CaseEvaluator(std::string_view base, std::vector<const InputField*> fields);

  // The complete run record of the case whose varied fields hold `values`.
  void evaluate(const double* values, RunRecord& rec) const;

  struct Restore {
    double RunRecord::*member;
    double value;
  };

 private:
  std::vector<const InputField*> fields_;
  RunRecord first_;               // the record after the first reading of the base file
  std::vector<Restore> restore_;  // the fields the base file sets (its null values set none)
};

// A result column: the quantity's name and where it is in the run record.
struct Column {
  std::string_view name;
  Quantity quantity;
};

// The result columns after the varied fields, in table order.
const std::vector<Column>& result_columns();

// The header line and the row of a case, each appended to `out` with its line feed.
void append_header(std::string& out, const std::vector<const InputField*>& fields);
void append_row(std::string& out, std::uint64_t case_number, const double* values,
                std::size_t nvalues, const RunRecord& rec);

// The cases [first, first + count) of the K-th of N contiguous blocks of `total` cases
// (K from 1); the blocks differ in size by at most one case, the larger ones first.
struct Block {
  std::uint64_t first;
  std::uint64_t count;
};
Block shard_block(std::uint64_t total, std::uint64_t k, std::uint64_t n);

// Where the table goes. write() throws SweepIoError.
class TableSink {
 public:
  virtual ~TableSink() = default;
  virtual void write(std::string_view bytes) = 0;
};

// A file descriptor (standard output), written with write(2).
class FdSink final : public TableSink {
 public:
  FdSink(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  void write(std::string_view bytes) override;

 private:
  int fd_;
  std::string name_;
};

// --output FILE: the table goes to a temporary file beside FILE that commit() renames to
// FILE once it is complete. Until then FILE is untouched; if the sweep fails, or is
// interrupted by SIGINT, SIGTERM or SIGHUP, the temporary file is removed.
class AtomicFileSink final : public TableSink {
 public:
  explicit AtomicFileSink(std::string path);  // throws SweepIoError
  ~AtomicFileSink() override;                 // removes the temporary file unless committed
  void write(std::string_view bytes) override;
  void commit();                              // throws SweepIoError
  const std::string& temporary_path() const { return temp_; }

 private:
  std::string path_, temp_;
  int fd_ = -1;
  bool committed_ = false;
};

struct SweepSettings {
  unsigned jobs = 1;           // worker threads
  Block block{0, 0};           // the cases to evaluate
  bool header = true;          // write the header line first
  bool progress = false;       // progress line on standard error
};

// Evaluates the block's cases and writes the table to `sink`. Throws SweepIoError.
void run_sweep(const CaseSet& cases, const CaseEvaluator& evaluator,
               const SweepSettings& settings, TableSink& sink);

}  // namespace dk::sweep
