// A trajectory's options from the texts and numbers that the module's evolve and
// evolve_many are given (evolve.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "evolve/options.h"

namespace dk::python {

// The stops, rows, the start's delta and path come in dravenkoltar-evolve's own text forms
// ("Mg=0.1", "Mg=0.9,0.7", "D25MG=5", "D25MG=-0.3", the path table), read by the library's parsers;
// backward: towards the past (a fraction stop may then lie above 1); method: auto, adams or
// bdf, as --method reads it.
// Throws BadOptions with the library's message.
dk::evolve::Options options_of(
    const std::vector<std::string>& stops, const std::optional<double>& every,
    const std::optional<std::int64_t>& points, const std::vector<std::string>& at,
    const std::vector<std::string>& delta0, const std::optional<double>& cooling,
    const std::optional<std::string>& path, const std::string& path_name,
    const std::optional<double>& rtol, bool backward, const std::string& method);

// The melt of --melt ("well-mixed" or "diffusion") and its --cells, as the program reads
// them. Throws BadOptions.
void set_melt(dk::evolve::Options& o, const std::string& melt,
              const std::optional<std::int64_t>& cells);

}  // namespace dk::python
