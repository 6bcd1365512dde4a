#include "core/field_names.h"

#include "core/command_line.h"
#include "core/program_exit.h"

namespace dk {

std::string valid_field_names() {
  std::string names;
  for (const InputField& f : kInputFields) {
    if (f.member == nullptr) continue;
    if (!names.empty()) names += ", ";
    names += f.name;
  }
  return names;
}

const InputField& nearest_field(std::string_view name) {
  const InputField* best = nullptr;
  std::size_t best_distance = 0;
  for (const InputField& f : kInputFields) {
    if (f.member == nullptr) continue;
    const std::size_t d = edit_distance(name, f.name);
    if (best == nullptr || d < best_distance) {
      best = &f;
      best_distance = d;
    }
  }
  return *best;
}

const InputField& field_by_name(std::string_view name, std::string_view context) {
  if (const InputField* f = find_input_field(name)) return *f;
  throw BadInput("unknown input field '" + message_text(name).append("'") + " in " +
                 std::string(context) + "; did you mean " + std::string(nearest_field(name).name) +
                 "? Valid names: " + valid_field_names());
}

}  // namespace dk
