// The integration method of a trajectory, as --method and the module's method= name it.
#pragma once

#include <string_view>

namespace dk::evolve {

// Bdf: CVODES's BDF throughout. Adams: Adams-Moulton throughout. Auto: Adams while the
// problem is not stiff, BDF where it is (evolve/method_choice.h); a backward run is
// integrated by BDF, which auto means there.
enum class Method { Auto, Adams, Bdf };

// "auto", "adams" or "bdf"; throws BadOptions for another text.
Method parse_method(std::string_view text);
std::string_view method_name(Method method);

}  // namespace dk::evolve
