// Which way a trajectory runs through time. Backward, the solver integrates the same
// equations in s = -t from s = 0 upwards: the rates of the forward model with their sign
// turned (what evaporated is added back, the isotope logarithms run back the same way) and
// the conditions of the time t = -s (a cooling droplet was hotter before). Every stop, row
// and root keeps its forward form in s; only the time that a row, the ending and the
// progress line show is t, and negative.
#pragma once

namespace dk::evolve {

class Direction {
 public:
  explicit Direction(bool backward) : backward_(backward) {}

  bool backward() const { return backward_; }
  // The trajectory's time, s, at the solver's time s: 0 - s backward (+0 at the start, not
  // -0, so that the first row's TIME reads 0 either way).
  double time(double s) const { return backward_ ? 0.0 - s : s; }
  // A rate of change in the trajectory's time as the solver's time sees it.
  double rate(double per_second) const { return backward_ ? -per_second : per_second; }

 private:
  bool backward_;
};

}  // namespace dk::evolve
