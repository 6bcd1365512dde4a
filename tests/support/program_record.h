// The program's computation in process, for the tests of the run layer and of those above
// it: the first reading of a reference run, the second reading, and the record after a
// complete run on an input file's bytes.
#pragma once

#include <string>
#include <utility>

#include "core/console.h"
#include "core/run_record.h"
#include "input/input_reader.h"
#include "run/compute.h"

namespace dk::test {

// A reference run's input file (tests/reference/<run>/evap_input.dat) and the record as
// the first reading of it leaves it, its console lines written to `console`.
struct GoldenRun {
  std::string input;
  RunRecord first;  // the record as the first reading left it
};
GoldenRun first_reading(const std::string& run, Console* console);

// The second reading as the program does it: the same bytes, read silently.
class BytesSecondReading final : public SecondReading {
 public:
  explicit BytesSecondReading(std::string bytes) : bytes_(std::move(bytes)) {}
  bool reread(RunRecord& rec) override {
    read_input_fields(bytes_, rec, nullptr);
    return true;
  }

 private:
  std::string bytes_;
};

// The record after a complete run on an input file of these bytes, computed the way the
// program computes it: its reader at the first reading, the sections, and its reader
// again at the second reading.
RunRecord program_record(const std::string& bytes);

}  // namespace dk::test
