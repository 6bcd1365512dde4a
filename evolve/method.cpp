// The names of the integration methods.
#include "evolve/method.h"

#include <array>
#include <string>

#include "core/command_line.h"
#include "evolve/bad_options.h"

namespace dk::evolve {

// Maps the three method names to Method values and back, matching the text exactly and
// case-sensitively, and refuses another text with BadOptions, whose message lists the names.
Method parse_method(std::string_view text) {
  if (text == "auto") return Method::Auto;
  if (text == "adams") return Method::Adams;
  if (text == "bdf") return Method::Bdf;
  constexpr std::array<std::string_view, 3> kNames = {"auto", "adams", "bdf"};
  throw BadOptions("--method takes auto, adams or bdf, not " + quoted_text(text) +
                   did_you_mean(text, kNames));
}

std::string_view method_name(Method method) {
  switch (method) {
    case Method::Adams:
      return "adams";
    case Method::Bdf:
      return "bdf";
    // Auto leaves the switch, so a return statement follows it on every path.
    case Method::Auto:
      break;
  }
  return "auto";
}

}  // namespace dk::evolve
