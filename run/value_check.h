// The input check: the file read as the program reads it (input/input_check.h), and the
// values that the model cannot use, though the run would go on with them to the end and
// report infinities, NaNs or numbers without meaning:
//   - RADIUS, TEMP, PTOTAL, WTMGO, ACTMGO or a molar mass (fields 27 to 35) not positive;
//   - a negative PH2 or weight percentage, PH2 above PTOTAL, weight percentages that sum
//     to zero;
//   - any other field the model uses that is not a finite number;
//   - a state in which the gas-diffusion approach term of some species is negative
//     (20.2245 < tau <= 100), so that its diffusion-limitation factor is infinite,
//     negative or above 1. Tau is that of the model for the file's fields (its masses
//     included), as the first evaluation would see them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/input_fields.h"
#include "core/run_record.h"
#include "input/input_check.h"
#include "run/evaluation.h"

namespace dk {

// One value that the model cannot use; message is "NAME = VALUE UNIT: what is wrong".
struct ValueWarning {
  const InputField* field;
  std::string message;
};

// The rules above applied to a record as the first reading leaves it (a file's, or a
// sweep case's), in the order of the rules. --check lists them on their fields' lines.
std::vector<ValueWarning> check_values(const RunRecord& record);

// The listing of list_input() with the warnings about values added, all in line order.
// Throws InputError.
InputListing check_input(std::string_view bytes);

// The warnings about values of check_input, by the same rules and in the same words, for
// fields set otherwise than by a file (each on its field's line, with no line text).
std::vector<InputWarning> value_warnings(const Inputs& inputs);

}  // namespace dk
