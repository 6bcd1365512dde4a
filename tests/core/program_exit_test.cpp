// Where a failure becomes an exit status (core/program_exit.h): each kind of core/error.h
// to its own entry of the program's table, the most derived kind first.
#include "core/program_exit.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>

#include "core/io_failure.h"

namespace {

TEST(RunMain, EachFailureKindGivesItsStatus) {
  // Six different statuses, so that a kind mapped to a neighbour's entry shows.
  constexpr dk::ExitTable table{.done = 10,
                                .bad_input = 11,
                                .write_failure = 12,
                                .solver_failure = 13,
                                .outside_limits = 14,
                                .other = 15};
  struct Case {
    const char* kind;
    std::function<int()> body;
    int status;
  } cases[] = {
      {"none", [] { return 7; }, 7},
      {"BadInput", []() -> int { throw dk::BadInput("x"); }, 11},
      {"BadOptions", []() -> int { throw dk::BadOptions("x"); }, 11},
      {"WriteFailure", []() -> int { throw dk::WriteFailure("x"); }, 12},
      {"IoFailure", []() -> int { throw dk::IoFailure("WRITE", dk::kUnitStdout, "x", false); }, 12},
      {"SolverFailure", []() -> int { throw dk::SolverFailure("x"); }, 13},
      {"OutsideLimits", []() -> int { throw dk::OutsideLimits("x"); }, 14},
      {"InternalFault", []() -> int { throw dk::InternalFault("x"); }, 15},
      {"bad_alloc", []() -> int { throw std::bad_alloc(); }, 15},
      {"not an exception", []() -> int { throw 3; }, 15},
  };
  for (const Case& c : cases) EXPECT_EQ(dk::run_main("test", table, c.body), c.status) << c.kind;
}

}  // namespace
