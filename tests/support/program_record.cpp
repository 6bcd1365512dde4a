#include "tests/support/program_record.h"

#include <stdexcept>

#include "tests/support/test_support.h"

namespace dk::test {

GoldenRun first_reading(const std::string& run, Console* console) {
  GoldenRun g{reference(run, "evap_input.dat"), RunRecord{}};
  read_input_fields(g.input, g.first, console);
  return g;
}

RunRecord program_record(const std::string& bytes) {
  RunRecord rec;
  read_input_fields(bytes, rec, nullptr);
  BytesSecondReading second(bytes);
  if (!compute_run(rec, nullptr, second))
    throw std::logic_error("the second reading found no file");
  return rec;
}

}  // namespace dk::test
