#include "input/input_fields.h"

namespace dk {

const std::array<InputField, kInputFieldCount> kInputFields = {{
    {1, "RADIUS", &RunRecord::RADIUS},
    {2, "WTMGO", &RunRecord::WTMGO},
    {3, "WTSIO2", &RunRecord::WTSIO2},
    {4, "WTFEO", &RunRecord::WTFEO},
    {5, "WTNA2O", &RunRecord::WTNA2O},
    {6, "WTCAO", &RunRecord::WTCAO},
    {7, "WTAL2O3", &RunRecord::WTAL2O3},
    {8, "TEMP", &RunRecord::TEMP},
    {9, "PTOTAL", &RunRecord::PTOTAL},
    {10, "PH2", &RunRecord::PH2},
    {11, "GAMMAMG", &RunRecord::GAMMAMG},
    {12, "GAMMASIO", &RunRecord::GAMMASIO},
    {13, "GAMMACA", &RunRecord::GAMMACA},
    {14, "GAMMAAL", &RunRecord::GAMMAAL},
    {15, "ACTMGO", &RunRecord::ACTMGO},
    {16, "ALPHAMG", &RunRecord::ALPHAMG},
    {17, "ALPHASI", &RunRecord::ALPHASI},
    {18, "ALPHAFE", &RunRecord::ALPHAFE},
    {19, "MULTCA", &RunRecord::MULTCA},
    {20, "MULTAL", &RunRecord::MULTAL},
    {21, "MULTALO", &RunRecord::MULTALO},
    {22, "MULTAL3", &RunRecord::MULTAL3},
    {23, "BETAMG", &RunRecord::BETAMG},
    {24, "BETASI", &RunRecord::BETASI},
    {25, "BETAFE", &RunRecord::BETAFE},
    {26, "", nullptr},
    {27, "MASSMG", &RunRecord::MASSMG},
    {28, "MASSSIO", &RunRecord::MASSSIO},
    {29, "MASSFE", &RunRecord::MASSFE},
    {30, "MASSNA", &RunRecord::MASSNA},
    {31, "MASSCA", &RunRecord::MASSCA},
    {32, "MASSAL", &RunRecord::MASSAL},
    {33, "MASSALO", &RunRecord::MASSALO},
    {34, "MASSAL3", &RunRecord::MASSAL3},
    {35, "MASSGAS", &RunRecord::MASSGAS},
    {36, "", nullptr},
    {37, "NUSSELTMULT", &RunRecord::NUSSELTMULT},
}};

const InputField* find_input_field(std::string_view name) {
  for (const InputField& f : kInputFields)
    if (f.member != nullptr && f.name == name) return &f;
  return nullptr;
}

}  // namespace dk
