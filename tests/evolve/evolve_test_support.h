// What the trajectory library's tests share: the example's start and a column found by a
// name known only at run time (column_index takes names known when compiling).
#pragma once

#include <gtest/gtest.h>

#include <string_view>

#include "evolve/table/columns.h"
#include "run/evaluation.h"
#include "tests/support/test_support.h"

namespace dk::test {

inline Inputs example() { return Inputs::from_bytes(example_input()); }

// The CAI-like melt of the validation page (examples/validation/cai-1873K.dat).
inline Inputs cai_like() {
  return Inputs::from_bytes(source_file("examples/validation/cai-1873K.dat"));
}

// The column of the well-mixed table named `name`; a failure of the test where there is none.
inline int col(std::string_view name) {
  for (int i = 0; i < evolve::kColumnCount; ++i)
    if (evolve::kColumns[i].name == name) return i;
  ADD_FAILURE() << "no column " << name;
  return 0;
}

}  // namespace dk::test
