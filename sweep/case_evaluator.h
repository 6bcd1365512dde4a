// The run of one case of a sweep.
//
// A case is computed exactly as the program computes a run on an input file that holds the
// base file with the case's values on the lines of the varied fields: the first reading,
// the magnesium pair, the second reading (which restores what the magnesium pair
// overwrote), the silicon and iron pairs, the oxygen estimate and the diffusion-model
// quantities, through the evaluation API with no console.
#pragma once

#include <string_view>
#include <vector>

#include "core/input_fields.h"
#include "core/run_record.h"
#include "run/evaluation.h"

namespace dk::sweep {

class CaseEvaluator {
 public:
  // `base` is the base file's bytes; throws dk::IoFailure when the reader rejects them.
  CaseEvaluator(std::string_view base, std::vector<const InputField*> fields);
  // The same with the base file already read (its fields and null lines).
  CaseEvaluator(const Inputs& base, std::vector<const InputField*> fields);

  // The complete run record of the case whose varied fields hold `values`.
  void evaluate(const double* values, RunRecord& rec) const;

 private:
  std::vector<const InputField*> fields_;
  // The base file read once: parsing its 37 numbers again for every case would cost about
  // as much as the six model evaluations.
  Inputs base_;
};

}  // namespace dk::sweep
