#include "sweep/case_evaluator.h"

#include "core/output_file.h"
#include "run/value_check.h"

namespace dk::sweep {

void FieldWarnings::check(const RunRecord& first_reading) {
  for (const ValueWarning& w : check_values(first_reading)) {
    const auto k = static_cast<std::size_t>(w.field - kInputFields.data());
    if (warned_[k].exchange(true)) continue;
    const std::string line = "dravenkoltar-sweep: warning: " + w.message + "\n";
    (void)write_all(2, line.data(), line.size());
  }
}

CaseEvaluator::CaseEvaluator(std::string_view base, std::vector<const InputField*> fields)
    : fields_(std::move(fields)), base_(Inputs::from_bytes(base)) {}

CaseEvaluator::CaseEvaluator(const Inputs& base, std::vector<const InputField*> fields)
    : fields_(std::move(fields)), base_(base) {}

void CaseEvaluator::evaluate(const double* values, RunRecord& rec) const {
  // The case's lines hold values, so both readings store them (a null value of the base
  // file on a varied line is replaced like any other).
  Inputs in = base_;
  for (std::size_t j = 0; j < fields_.size(); ++j) in.set(*fields_[j], values[j]);
  if (warnings_ != nullptr) warnings_->check(in.first_reading());
  dk::evaluate(in, rec);
}

}  // namespace dk::sweep
