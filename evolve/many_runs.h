// Many trajectories with one set of options, each from a start of its own: the base start
// with some input fields set to the run's values (the grid of dravenkoltar-evolve's --set
// axes, the arrays of the Python module's evolve_many). The runs are handed to worker
// threads in run order by the blocked work loop (core/block_scheduler.h), and each run's
// rows reach the front end whole and in run order, whatever the number of threads.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/input_fields.h"
#include "evolve/evolve.h"

namespace dk::evolve {

// The runs: run i starts from `base` with `fields` set to its values.
struct RunSet {
  const Inputs* base = nullptr;
  std::vector<const InputField*> fields;
  // The fields' values of run i (0-based over every run of the set, not of the block
  // alone) into values[0 .. fields.size()); called on any thread.
  std::function<void(std::uint64_t i, double* values)> values;
  std::uint64_t first = 0;  // the block of runs made: [first, first + count)
  std::uint64_t count = 0;
};

// The start of the run whose fields hold `values`.
Inputs run_start(const RunSet& runs, const double* values);

// "run 3 (TEMP=1800, PH2=1e-06)": run i's number, counted from 1, and its values.
std::string run_name(const RunSet& runs, std::uint64_t i, const double* values);

// One run's rows, held by the front end as its worker makes them.
class RunRows {
 public:
  virtual ~RunRows() = default;
  virtual void row(const Row& row) = 0;
  // Whether so much is held that the front end would write it before the run ends; it is
  // written (RunsReceiver::write_part) when the run is the next one in order.
  virtual bool wants_writing() const { return false; }
};

// The front end of many runs: open() on the run's worker thread; write_part() and close()
// in run order and never two at once, each on whichever worker gets to it.
class RunsReceiver {
 public:
  virtual ~RunsReceiver() = default;
  virtual std::unique_ptr<RunRows> open(std::uint64_t i, const double* values) = 0;
  // The rows so far of the run that is next in order, which goes on.
  virtual void write_part(std::uint64_t i, RunRows& rows) = 0;
  // The run's last rows and its ending.
  virtual void close(std::uint64_t i, RunRows& rows, const Result& result,
                     const double* values) = 0;
};

// Asked in the calling thread every tenth of a second with the number of runs closed so
// far; false stops the runs.
using KeepGoing = std::function<bool(std::uint64_t runs_closed)>;

// Checks the start of every run of the block, then makes the runs on `jobs` threads.
// Throws BadOptions before the receiver hears of any run when the options cannot describe
// one of the runs (a T= stop that its temperature path never reaches, a fraction of an
// element its start holds none of): evolve()'s message after the name of the first such
// run in run order. The first exception of the receiver is rethrown once the runs in work
// have stopped, and no run is closed after it. Returns false when keep_going stopped the
// runs (those in work are left at their next solver step or row, and not closed).
bool run_many(const RunSet& runs, const Options& options, RunsReceiver& receiver, unsigned jobs,
              const KeepGoing& keep_going = {});

// The warnings of many runs, each text once: the first run that gives it names it.
class RunWarnings {
 public:
  // "run 3 (PH2=2): line 10, PH2: PH2 = 2 bar: ..." for each of the result's value
  // warnings that no earlier run gave.
  std::vector<std::string> fresh(const std::string& run_name, const Result& result);

 private:
  std::set<std::string> seen_;
};

// A run's own warnings, the trajectory's after the start's value warnings ("at t = 13.9 s
// x_SiO2 is ..."): each run that gives one says so under its name, whatever other runs gave.
std::vector<std::string> own_warnings(const Result& result);

}  // namespace dk::evolve
