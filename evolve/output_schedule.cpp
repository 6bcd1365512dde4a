// The timed rows.
#include "evolve/output_schedule.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace dk::evolve {

OutputSchedule::OutputSchedule(const Options& options, double until_t) : every_(options.every) {
  if (options.points > 0)
    for (int k = 0; k < options.points; ++k)
      point_times_.push_back(
          until_t *
          std::pow(10.0, options.decades * (static_cast<double>(k) / options.points - 1.0)));
}

double OutputSchedule::next() const {
  double t = std::numeric_limits<double>::infinity();
  if (next_point_ < point_times_.size()) t = point_times_[next_point_];
  if (every_ > 0) t = std::min(t, static_cast<double>(next_every_) * every_);
  return t;
}

void OutputSchedule::passed(double t) {
  while (next_point_ < point_times_.size() && point_times_[next_point_] <= t) ++next_point_;
  while (every_ > 0 && static_cast<double>(next_every_) * every_ <= t) ++next_every_;
}

}  // namespace dk::evolve
