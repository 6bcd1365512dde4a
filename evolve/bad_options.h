// The failure of options that cannot describe a run (core/error.h's BadOptions): the text
// says which and why, naming the option as dravenkoltar-evolve spells it.
#pragma once

#include "core/error.h"

namespace dk::evolve {

using dk::BadOptions;

}  // namespace dk::evolve
