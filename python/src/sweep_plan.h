// A sweep's cases as asked for from Python: the varied fields, their values, how many
// cases they make, their blocks and the threads they run on. The module's sweep and its
// trajectories of many starts (evolve_many) take them alike.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/input_fields.h"
#include "sweep/cases.h"

namespace dk::python {

struct SweepPlan {
  std::vector<const dk::InputField*> fields;
  std::vector<std::vector<double>> values;  // one list per varied field
  bool grid = true;
  std::uint64_t total = 0;
};

// The plan for these fields and arrays: a grid (their Cartesian product) or, with
// grid = false, the arrays zipped. A KeyError for an unknown field; a ValueError for a
// field given twice, values that are not a 1-D array of finite numbers, an empty sweep,
// zipped arrays of different lengths, or a grid of more than 2^64 cases.
SweepPlan plan_sweep(const std::vector<std::string>& names, const pybind11::list& arrays,
                     bool grid);

// jobs=: None for the hardware threads, else a whole number from 1 to the threads that
// dravenkoltar-sweep --jobs allows (core/block_scheduler.h); a TypeError or ValueError.
unsigned checked_jobs(const pybind11::object& jobs);

// The K-th of N contiguous blocks of the plan's cases; a ValueError unless 1 <= K <= N.
dk::sweep::Block shard_of(const SweepPlan& plan, std::uint64_t shard_k, std::uint64_t shard_n);

// The varied fields' values of the plan's cases, case by case: the grid's (the sweep's
// GridCases) or the zipped arrays'. Safe on any thread.
class PlanCases {
 public:
  explicit PlanCases(const SweepPlan& plan);
  // The cases [at, at + count) of the whole sweep into batch.values, count rows of one
  // value per field.
  void take(std::uint64_t at, std::uint64_t count, dk::sweep::CaseBatch& batch) const;

 private:
  const SweepPlan& plan_;
  std::optional<dk::sweep::GridCases> grid_;
};

}  // namespace dk::python
