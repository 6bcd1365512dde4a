#include "sweep/case_evaluator.h"

namespace dk::sweep {

CaseEvaluator::CaseEvaluator(std::string_view base, std::vector<const InputField*> fields)
    : fields_(std::move(fields)), base_(Inputs::from_bytes(base)) {}

CaseEvaluator::CaseEvaluator(const Inputs& base, std::vector<const InputField*> fields)
    : fields_(std::move(fields)), base_(base) {}

void CaseEvaluator::evaluate(const double* values, RunRecord& rec) const {
  // The case's lines hold values, so both readings store them (a null value of the base
  // file on a varied line is replaced like any other).
  Inputs in = base_;
  for (std::size_t j = 0; j < fields_.size(); ++j) in.set(*fields_[j], values[j]);
  dk::evaluate(in, rec);
}

}  // namespace dk::sweep
