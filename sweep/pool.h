// The ordered worker pool of a sweep.
//
// Cases are evaluated by worker threads in blocks; the blocks are written in case order
// through a window of a few blocks per thread, so the bytes do not depend on the number of
// threads and the memory does not grow with the number of cases.
#pragma once

#include "sweep/case_evaluator.h"
#include "sweep/cases.h"
#include "table/table_sink.h"

namespace dk::sweep {

using table::AtomicFileSink;
using table::FdSink;
using table::TableSink;

struct SweepSettings {
  unsigned jobs = 1;      // worker threads
  Block block{0, 0};      // the cases to evaluate
  bool header = true;     // write the header line first
  bool progress = false;  // progress line on standard error
};

// Evaluates the block's cases and writes the table to `sink`. Throws WriteFailure.
void run_sweep(const CaseSet& cases, const CaseEvaluator& evaluator, const SweepSettings& settings,
               TableSink& sink);

}  // namespace dk::sweep
