// plan_sweep: the names and arrays that sweep() is given, checked and read into a plan.
#include "sweep_plan.h"

#include <pybind11/numpy.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

#include "bindings.h"
#include "core/block_scheduler.h"
#include "core/decimal_digits.h"

namespace py = pybind11;

namespace dk::python {
namespace {

// The values of one field: a 1-D array of finite numbers, at least one.
std::vector<double> field_values(const std::string& name, const py::object& values) {
  py::array a = py::array::ensure(values);
  if (!a) throw py::value_error("the values of " + name + " are not an array of numbers");
  if (a.ndim() != 1)
    throw py::value_error("the values of " + name + " must be a 1-D array, not " +
                          std::to_string(a.ndim()) + "-D");
  const auto d = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(a);
  if (!d) throw py::value_error("the values of " + name + " are not numbers");
  if (d.size() == 0) throw py::value_error("an empty sweep: no values for " + name);
  std::vector<double> v(d.data(), d.data() + d.size());
  for (std::size_t i = 0; i < v.size(); ++i)
    if (!std::isfinite(v[i]))
      throw py::value_error("the values of " + name + " must be finite; element " +
                            std::to_string(i) + " is " + dk::shortest_text(v[i]));
  return v;
}

std::uint64_t grid_cases(const SweepPlan& plan) {
  std::uint64_t total = 1;
  for (const auto& v : plan.values) {
    if (total > std::numeric_limits<std::uint64_t>::max() / v.size())
      throw py::value_error("the grid has more than 2^64 cases");
    total *= v.size();
  }
  return total;
}

std::optional<dk::sweep::GridCases> grid_of(const SweepPlan& plan) {
  if (!plan.grid) return std::nullopt;
  std::vector<dk::sweep::Axis> axes;
  for (std::size_t j = 0; j < plan.fields.size(); ++j)
    axes.push_back(dk::sweep::Axis::of_values(*plan.fields[j], plan.values[j]));
  return std::optional<dk::sweep::GridCases>(std::in_place, std::move(axes));
}

std::uint64_t zipped_cases(const SweepPlan& plan) {
  const std::uint64_t total = plan.values[0].size();
  for (std::size_t j = 1; j < plan.values.size(); ++j)
    if (plan.values[j].size() != total)
      throw py::value_error("grid=False zips the arrays, which must have one length: " +
                            std::string(plan.fields[0]->name) + " has " + std::to_string(total) +
                            " values, " + std::string(plan.fields[j]->name) + " has " +
                            std::to_string(plan.values[j].size()));
  return total;
}

}  // namespace

SweepPlan plan_sweep(const std::vector<std::string>& names, const py::list& arrays, bool grid) {
  if (names.empty())
    throw py::value_error("an empty sweep: give at least one field and its values");
  if (names.size() != arrays.size())
    throw py::value_error("the sweep needs one array of values per field");
  SweepPlan plan;
  plan.grid = grid;
  for (std::size_t j = 0; j < names.size(); ++j) {
    const dk::InputField& f = input_field(names[j]);
    for (const dk::InputField* g : plan.fields)
      if (g == &f) throw py::value_error("input field " + names[j] + " is given twice");
    plan.fields.push_back(&f);
    plan.values.push_back(field_values(names[j], arrays[j]));
  }
  plan.total = grid ? grid_cases(plan) : zipped_cases(plan);
  return plan;
}

// At most the threads dravenkoltar-sweep --jobs allows (core/block_scheduler.h).
unsigned checked_jobs(const py::object& jobs) {
  if (jobs.is_none()) return std::max(1u, std::thread::hardware_concurrency());
  if (!py::isinstance<py::int_>(jobs) || py::isinstance<py::bool_>(jobs))
    throw py::type_error("jobs must be a whole number or None");
  // Beyond the range of a long long (overflow != 0) it is out of range all the same.
  int overflow = 0;
  const long long n = PyLong_AsLongLongAndOverflow(jobs.ptr(), &overflow);
  if (overflow == 0 && n == -1 && PyErr_Occurred()) throw py::error_already_set();
  if (overflow != 0 || n < 1 || n > static_cast<long long>(dk::kMaxJobs))
    throw py::value_error("jobs must be from 1 to " + std::to_string(dk::kMaxJobs) + ", not " +
                          std::string(py::str(jobs)));
  return static_cast<unsigned>(n);
}

dk::sweep::Block shard_of(const SweepPlan& plan, std::uint64_t shard_k, std::uint64_t shard_n) {
  if (shard_n < 1 || shard_k < 1 || shard_k > shard_n)
    throw py::value_error("shard needs (K, N) with 1 <= K <= N, not (" + std::to_string(shard_k) +
                          ", " + std::to_string(shard_n) + ")");
  return dk::sweep::shard_block(plan.total, shard_k, shard_n);
}

PlanCases::PlanCases(const SweepPlan& plan) : plan_(plan), grid_(grid_of(plan)) {}

void PlanCases::take(std::uint64_t at, std::uint64_t count, dk::sweep::CaseBatch& batch) const {
  if (grid_) {
    grid_->open(at)->take(count, batch);
    return;
  }
  const std::size_t k = plan_.fields.size();
  batch.values.resize(count * k);
  for (std::uint64_t i = 0; i < count; ++i)
    for (std::size_t j = 0; j < k; ++j) batch.values[i * k + j] = plan_.values[j][at + i];
}

}  // namespace dk::python
