// The input fields by name, as every program and the Python module name them: the
// fields that can be set, the nearest one to a name that is none of them, and the
// refusal of an unknown name with that suggestion.
#pragma once

#include <string>
#include <string_view>

#include "core/input_fields.h"

namespace dk {

// The input fields that can be varied, "RADIUS, WTMGO, ..., NUSSELTMULT".
std::string valid_field_names();

// The input field nearest to `name` (edit distance, letters compared in upper case).
const InputField& nearest_field(std::string_view name);

// The field of that name; throws BadInput (core/program_exit.h) naming `context`, the
// nearest name and the valid names.
const InputField& field_by_name(std::string_view name, std::string_view context);

}  // namespace dk
