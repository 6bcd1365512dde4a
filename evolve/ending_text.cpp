#include "evolve/ending_text.h"

#include <cstdio>

namespace dk::evolve {

std::string ending_text(const Result& result) {
  char when[64];
  std::snprintf(when, sizeof when, "%.17g", result.time);
  switch (result.ending) {
    case Ending::Stopped:
      return std::string("stopped at t = ") + when + " s by " + result.reason;
    case Ending::OutOfLimits:
      return std::string("the model left its limits at t = ") + when + " s: " + result.reason;
    case Ending::SolverFailed:
      break;
  }
  return std::string("the solver failed at t = ") + when + " s: " + result.reason;
}

std::string not_reached_text(const Result& result) {
  std::string list;
  for (const std::string& n : result.not_reached) list += (list.empty() ? "" : ", ") + n;
  return list.empty() ? list : "not reached: " + list;
}

Ending more_severe(Ending a, Ending b) {
  auto rank = [](Ending e) {
    return e == Ending::SolverFailed ? 2 : e == Ending::OutOfLimits ? 1 : 0;
  };
  return rank(b) > rank(a) ? b : a;
}

}  // namespace dk::evolve
