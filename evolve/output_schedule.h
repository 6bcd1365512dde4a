// The timed rows of a trajectory: one at every multiple of --every, and --points of them
// spaced logarithmically over the decades below the t= stop.
#pragma once

#include <cstdint>
#include <vector>

#include "evolve/options.h"

namespace dk::evolve {

class OutputSchedule {
 public:
  // until_t: the earliest t= stop (infinity for none).
  OutputSchedule(const Options& options, double until_t);

  // The time of the next timed row, s (infinity for none).
  double next() const;
  // Every row at or before t is done.
  void passed(double t);

 private:
  double every_;
  std::vector<double> point_times_;
  std::size_t next_point_ = 0;
  std::int64_t next_every_ = 1;  // the multiple of every_ next
};

}  // namespace dk::evolve
