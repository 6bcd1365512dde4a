#include "core/grid_cases.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "core/command_line.h"
#include "core/program_exit.h"

namespace dk {
namespace {

class GridCursor final : public CaseCursor {
 public:
  GridCursor(const std::vector<Axis>& axes, std::uint64_t first)
      : axes_(axes), digits_(axes.size()) {
    for (std::size_t j = axes.size(); j-- > 0;) {
      digits_[j] = first % axes[j].size();
      first /= axes[j].size();
    }
  }

  void take(std::uint64_t count, CaseBatch& batch) override {
    const std::size_t k = axes_.size();
    batch.count = count;
    batch.values.resize(count * k);
    double* v = batch.values.data();
    for (std::uint64_t i = 0; i < count; ++i) {
      for (std::size_t j = 0; j < k; ++j) *v++ = axes_[j].value(digits_[j]);
      for (std::size_t j = k; j-- > 0;) {
        if (++digits_[j] < axes_[j].size()) break;
        digits_[j] = 0;
      }
    }
  }

  void decode(CaseBatch&) const override {}

 private:
  const std::vector<Axis>& axes_;
  std::vector<std::uint64_t> digits_;
};

}  // namespace

GridCases::GridCases(std::vector<Axis> axes) : axes_(std::move(axes)) {
  for (const Axis& a : axes_) {
    for (const InputField* f : fields_)
      if (f == &a.field())
        throw BadInput("input field " + quoted_text(f->name) + " is given by more than one --set");
    fields_.push_back(&a.field());
    if (size_ > std::numeric_limits<std::uint64_t>::max() / a.size())
      throw BadInput("the --set options give more than 2^64 cases");
    size_ *= a.size();
  }
}

void CaseCursor::next(double* values) {
  CaseBatch batch;
  take(1, batch);
  decode(batch);
  std::copy(batch.values.begin(), batch.values.end(), values);
}

std::unique_ptr<CaseCursor> GridCases::open(std::uint64_t first) const {
  return std::make_unique<GridCursor>(axes_, first);
}

}  // namespace dk
