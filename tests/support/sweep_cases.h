// The sweep's cases as input files, shared by the sweep library's tests and the sweep
// program's tests: a case written into an input file, the record the sweep's evaluator
// gives for it, and the cases that both compare with what dravenkoltar computes.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/run_record.h"

namespace dk::test {

// The input file holding a case: the base file with the first word of the line of each
// varied field replaced by the value's shortest text (comments, line ends and blank lines
// stay). Field k is on the k-th line that holds more than blanks and tabs.
std::string with_values(const std::string& base,
                        const std::vector<std::pair<std::string, double>>& values);

// The record that the sweep's evaluator computes for the case.
RunRecord sweep_run(const std::string& base,
                    const std::vector<std::pair<std::string, double>>& values);

// The example input with two null lines: MULTCA (line 19) starts with a comma, MASSCA
// (line 31) with a slash. The first reading leaves MULTCA at 0 and the magnesium pair sets
// it to 1, which the second reading keeps: the silicon and iron pairs run with MULTCA = 1.
std::string example_with_nulls();

// Cases whose rows are compared with the program's computation on an input file holding
// the case.
struct ProgramCase {
  const char* what;
  std::string base;
  std::vector<std::pair<std::string, double>> values;
};
std::vector<ProgramCase> program_cases();

}  // namespace dk::test
