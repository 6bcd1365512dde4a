#include "tests/support/sweep_cases.h"

#include "core/decimal_digits.h"
#include "core/input_fields.h"
#include "sweep/case_evaluator.h"
#include "tests/support/test_support.h"

namespace dk::test {

namespace {

std::vector<const dk::InputField*> fields_of(
    const std::vector<std::pair<std::string, double>>& values) {
  std::vector<const dk::InputField*> f;
  for (const auto& [name, v] : values) f.push_back(dk::find_input_field(name));
  return f;
}

}  // namespace

std::string with_values(const std::string& base,
                        const std::vector<std::pair<std::string, double>>& values) {
  std::vector<std::string> lines = split_lines(base);
  for (const auto& [name, v] : values) {
    const int line = dk::find_input_field(name)->line;
    int seen = 0;
    for (std::string& l : lines) {
      if (l.find_first_not_of(" \t\r") == std::string::npos) continue;
      if (++seen != line) continue;
      const std::size_t start = l.find_first_not_of(" \t");
      const std::size_t end = l.find_first_of(" \t,/\r", start);
      l = l.substr(0, start) + dk::shortest_text(v) +
          (end == std::string::npos ? "" : l.substr(end));
      break;
    }
  }
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

RunRecord sweep_run(const std::string& base,
                    const std::vector<std::pair<std::string, double>>& values) {
  std::vector<double> v;
  for (const auto& [name, x] : values) v.push_back(x);
  const dk::sweep::CaseEvaluator evaluator(base, fields_of(values));
  RunRecord rec;
  evaluator.evaluate(v.data(), rec);
  return rec;
}

std::string example_with_nulls() {
  std::vector<std::string> lines = split_lines(example_input());
  lines.at(18) = ", null: MULTCA keeps its value";
  lines.at(30) = "/ null: MASSCA keeps its value";
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

std::vector<ProgramCase> program_cases() {
  std::vector<ProgramCase> cases = {
      {"example, nothing varied", example_input(), {}},
      {"example, temperature and pressures",
       example_input(),
       {{"TEMP", 1733.25}, {"PH2", 3.5e-7}, {"PTOTAL", 0.02}}},
      // Fields the magnesium pair overwrites and the second reading restores, and BETASI,
      // whose first-reading value becomes BETAO.
      {"example, overwritten fields",
       example_input(),
       {{"ALPHAMG", 0.97},
        {"ALPHASI", 0.985},
        {"MULTCA", 2.5},
        {"MULTAL3", 0.25},
        {"MASSMG", 24.305},
        {"MASSFE", 55.845},
        {"BETASI", 0.2}}},
      {"null lines, nothing varied", example_with_nulls(), {}},
      // A varied field whose base line is null holds the case's value at both readings.
      {"null lines, MULTCA varied", example_with_nulls(), {{"MULTCA", 3.0}, {"WTFEO", 12.0}}},
      // Zero radius and zero Na: infinities and NaNs travel into the row.
      {"example, degenerate", example_input(), {{"RADIUS", 0.0}, {"WTNA2O", 0.0}}},
  };
  cases.push_back({"dry-multipliers (CR LF, comments, a blank line)",
                   dk::test::reference("dry-multipliers", "evap_input.dat"),
                   {{"TEMP", 1900.0}, {"MULTAL", 0.75}, {"MASSSIO", 44.0}}});
  return cases;
}

}  // namespace dk::test
