#include "ablate/ablate_file.h"

#include <cmath>
#include <optional>
#include <vector>

#include "core/command_line.h"
#include "core/decimal_digits.h"
#include "core/number_text.h"
#include "core/program_exit.h"

namespace dk::ablate {
namespace {

// "WHERE line N (legend)" or "WHERE: NAME (legend)".
std::string place(std::string_view where, int line, FieldNaming naming = FieldNaming::ByLine) {
  // Lines count from 1 and the table from 0; `line` must be 1 to 7.
  const AblateField& f = kAblateFields[static_cast<std::size_t>(line - 1)];
  const std::string legend = " (" + std::string(f.legend) + ")";
  if (naming == FieldNaming::ByName)
    return std::string(where) + ": " + std::string(f.name) + legend;
  return std::string(where) + " line " + std::to_string(line) + legend;
}

// The first seven lines of the file (a last line without its line feed included).
std::vector<std::string_view> value_lines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  while (lines.size() < kAblateFields.size() && !bytes.empty()) {
    // The views point into the caller's bytes. A blank line counts as a line, so its value is
    // reported missing under its own number; a line feed at the very end adds no line.
    const std::size_t end = bytes.find('\n');
    lines.push_back(bytes.substr(0, end));
    bytes = end == std::string_view::npos ? std::string_view() : bytes.substr(end + 1);
  }
  return lines;
}

double value_of(std::string_view line_text, std::string_view where, int line) {
  const std::string_view text = trim_blanks(line_text);
  if (text.empty()) throw BadInput(place(where, line) + ": no value");
  const std::optional<double> v = field_value_number(text);
  if (!v) throw BadInput(place(where, line) + ": " + quoted_text(text) + " is not a number");
  if (!std::isfinite(*v))
    throw BadInput(place(where, line) + ": " + quoted_text(text) + " is not a finite number");
  return *v;
}

// Line 5, J/Jablate: the element's flux over the ablation's supply of it. dravenkoltar
// writes NaN there, 0 over 0, when the melt holds none of the element (the Fe and Na files
// of a melt without FeO or Na2O).
double surface_fractionation(std::string_view line_text, std::string_view where) {
  const std::optional<double> v = field_value_number(trim_blanks(line_text));
  if (v && std::isnan(*v))
    throw BadInput(place(where, 5) + ": " + quoted_text(trim_blanks(line_text)) +
                   " is not a number: the melt holds none of this element (its flux and its "
                   "content are both 0, and dravenkoltar writes their ratio as NaN), so there "
                   "is nothing of it to follow");
  return value_of(line_text, where, 5);
}

std::int64_t count_of(std::string_view line_text, std::string_view where, int line) {
  const std::string_view text = trim_blanks(line_text);
  const std::optional<std::uint64_t> n = whole_number(text);
  // The upper bound keeps the cast to a signed count below from overflowing.
  if (!n || *n < 1 || *n > static_cast<std::uint64_t>(INT64_MAX))
    throw BadInput(place(where, line) + ": " + quoted_text(text) +
                   " is not a whole number of steps from 1");
  return static_cast<std::int64_t>(*n);
}

struct Checker {
  std::string_view where;
  FieldNaming naming;
  void require(bool holds, int line, const char* what, double value) const {
    if (!holds)
      throw BadInput(place(where, line, naming) + ": " + shortest_text(value) + " " + what);
  }
};

}  // namespace

double AblateFile::row_interval() const {
  // The time step is D dt / R0^2, so multiplying by R0^2 / D gives seconds: 100 steps of 1e-5 with
  // R0 = 0.1 cm and D = 1e-7 cm^2/s make a row every 100 s.
  return static_cast<double>(report_interval) * time_step * radius * radius / diffusivity;
}

AblateFile parse_ablate_file(std::string_view bytes, std::string_view name) {
  const std::vector<std::string_view> lines = value_lines(bytes);
  if (lines.size() < kAblateFields.size())
    throw BadInput(std::string(name) + " has " + std::to_string(lines.size()) +
                   (lines.size() == 1 ? " line" : " lines") +
                   ": an ablation input has seven values, one a line");
  AblateFile f;
  f.finish_minutes = value_of(lines[0], name, 1);
  f.diffusivity = value_of(lines[1], name, 2);
  f.radius = value_of(lines[2], name, 3);
  f.ablation_rate = value_of(lines[3], name, 4);
  f.beta = surface_fractionation(lines[4], name);
  f.time_step = value_of(lines[5], name, 6);
  f.report_interval = count_of(lines[6], name, 7);
  check_fields(f, name);
  return f;
}

void check_fields(const AblateFile& f, std::string_view where, FieldNaming naming) {
  const Checker c{where, naming};
  const double values[] = {f.finish_minutes, f.diffusivity, f.radius,
                           f.ablation_rate,  f.beta,        f.time_step};
  for (int line = 1; line <= 6; ++line)
    c.require(std::isfinite(values[line - 1]), line, "is not finite", values[line - 1]);
  c.require(f.finish_minutes > 0, 1, "is not above 0", f.finish_minutes);
  c.require(f.diffusivity > 0, 2, "is not above 0", f.diffusivity);
  c.require(f.radius > 0, 3, "is not above 0", f.radius);
  // The run's time is measured in R^2/D (line 6's step, the rows): a radius whose square a
  // double cannot hold gives none, and the blame is the radius's, not the step's.
  c.require(f.radius * f.radius > 0, 3,
            "is too small to square: the time scale R^2/D, in which the time step is given, "
            "would be 0",
            f.radius);
  c.require(std::isfinite(f.radius * f.radius), 3,
            "is too large to square: the time scale R^2/D, in which the time step is given, "
            "would be infinite",
            f.radius);
  c.require(f.ablation_rate < 0, 4,
            "is not below 0: the surface must recede (a rate of 0 never finishes)",
            f.ablation_rate);
  c.require(f.beta >= 0, 5, "is below 0", f.beta);
  c.require(f.time_step > 0, 6, "is not above 0", f.time_step);
  if (f.report_interval < 1)
    throw BadInput(place(where, 7, naming) + ": " + std::to_string(f.report_interval) +
                   " is below 1");
  // Rows at every report_interval steps: an interval that rounds to no time cannot place them.
  c.require(f.row_interval() > 0 && std::isfinite(f.row_interval()), 6,
            "gives no time between rows that a double can hold", f.time_step);
}

void check_pair(const AblateFile& light, const AblateFile& heavy, std::string_view light_name,
                std::string_view heavy_name) {
  // Equality is exact, but of the parsed doubles, so 1 and 1.0 agree. D, beta and the time step
  // are not compared: they may differ between the tracers.
  const struct {
    int line;
    bool equal;
  } shared[] = {{1, light.finish_minutes == heavy.finish_minutes},
                {3, light.radius == heavy.radius},
                {4, light.ablation_rate == heavy.ablation_rate},
                {7, light.report_interval == heavy.report_interval}};
  for (const auto& s : shared)
    if (!s.equal)
      throw BadInput(place(heavy_name, s.line) + " differs from " + std::string(light_name) +
                     "'s: the two tracers of a pair share the sphere and its rows (lines 1, "
                     "3, 4 and 7)");
}

}  // namespace dk::ablate
