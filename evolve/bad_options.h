// The exception for options that cannot describe a run.
#pragma once

#include "core/program_exit.h"

namespace dk::evolve {

// Options that cannot describe a run; the text says which and why, naming the option as
// dravenkoltar-evolve spells it.
class BadOptions : public BadInput {
 public:
  using BadInput::BadInput;
};

}  // namespace dk::evolve
