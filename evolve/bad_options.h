// The exception for options that cannot describe a run.
#pragma once

#include <stdexcept>

namespace dk::evolve {

// Options that cannot describe a run; the text says which and why, naming the option as
// dravenkoltar-evolve spells it.
class BadOptions : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace dk::evolve
