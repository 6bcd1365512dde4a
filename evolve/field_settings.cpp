/*
 * Tells a single start value from a table of runs, and rejects start fields that a path's own
 * columns would override.
 */
#include "evolve/field_settings.h"

#include <string>
#include <utility>

namespace dk::evolve {

// A List of size 1 is the one-value case and gives false, as does an empty List.
bool is_axis_form(const Axis& axis) { return axis.kind() != Axis::Kind::List || axis.size() > 1; }

void check_fields_with_path(const std::vector<const InputField*>& fields, const Options& options) {
  if (!options.path) return;
  const Path& path = *options.path;
  // Pointers avoid copying the path's vectors; an empty vector means the path lacks that column,
  // so no clash.
  const std::pair<std::string_view, const std::vector<double>*> columns[] = {
      {"TEMP", &path.temp}, {"PTOTAL", &path.ptotal}, {"PH2", &path.ph2}};
  for (const InputField* f : fields)
    for (const auto& [name, values] : columns)
      if (f->name == name && !values->empty())
        throw BadOptions("--set " + std::string(name) + "=... and a --path with a " +
                         std::string(name) + " column cannot be combined: the path's row at " +
                         "TIME 0 gives the start's " + std::string(name));
}

}  // namespace dk::evolve
