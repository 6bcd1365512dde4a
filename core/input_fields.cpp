#include "core/input_fields.h"

namespace dk {
namespace {

// One row per line of the file. A field's name is written once: the macro makes both the
// label and the member from it, so the two cannot disagree.
#define DK_INPUT_FIELD(line, NAME) \
  InputField { line, #NAME, &RunRecord::NAME }
#define DK_UNUSED_LINE(line) \
  InputField { line, "", nullptr }

constexpr std::array<InputField, kInputFieldCount> kFields = {{
    DK_INPUT_FIELD(1, RADIUS),       DK_INPUT_FIELD(2, WTMGO),    DK_INPUT_FIELD(3, WTSIO2),
    DK_INPUT_FIELD(4, WTFEO),        DK_INPUT_FIELD(5, WTNA2O),   DK_INPUT_FIELD(6, WTCAO),
    DK_INPUT_FIELD(7, WTAL2O3),      DK_INPUT_FIELD(8, TEMP),     DK_INPUT_FIELD(9, PTOTAL),
    DK_INPUT_FIELD(10, PH2),         DK_INPUT_FIELD(11, GAMMAMG), DK_INPUT_FIELD(12, GAMMASIO),
    DK_INPUT_FIELD(13, GAMMACA),     DK_INPUT_FIELD(14, GAMMAAL), DK_INPUT_FIELD(15, ACTMGO),
    DK_INPUT_FIELD(16, ALPHAMG),     DK_INPUT_FIELD(17, ALPHASI), DK_INPUT_FIELD(18, ALPHAFE),
    DK_INPUT_FIELD(19, MULTCA),      DK_INPUT_FIELD(20, MULTAL),  DK_INPUT_FIELD(21, MULTALO),
    DK_INPUT_FIELD(22, MULTAL3),     DK_INPUT_FIELD(23, BETAMG),  DK_INPUT_FIELD(24, BETASI),
    DK_INPUT_FIELD(25, BETAFE),      DK_UNUSED_LINE(26),          DK_INPUT_FIELD(27, MASSMG),
    DK_INPUT_FIELD(28, MASSSIO),     DK_INPUT_FIELD(29, MASSFE),  DK_INPUT_FIELD(30, MASSNA),
    DK_INPUT_FIELD(31, MASSCA),      DK_INPUT_FIELD(32, MASSAL),  DK_INPUT_FIELD(33, MASSALO),
    DK_INPUT_FIELD(34, MASSAL3),     DK_INPUT_FIELD(35, MASSGAS), DK_UNUSED_LINE(36),
    DK_INPUT_FIELD(37, NUSSELTMULT),
}};

#undef DK_INPUT_FIELD
#undef DK_UNUSED_LINE

// Every line in its place: a row left out, repeated or out of order does not build.
constexpr bool lines_in_file_order() {
  for (int i = 0; i < kInputFieldCount; ++i)
    if (kFields[static_cast<std::size_t>(i)].line != i + 1) return false;
  return true;
}
static_assert(lines_in_file_order());

}  // namespace

const std::array<InputField, kInputFieldCount> kInputFields = kFields;

const InputField* find_input_field(std::string_view name) {
  for (const InputField& f : kInputFields)
    if (f.member != nullptr && f.name == name) return &f;
  return nullptr;
}

}  // namespace dk
