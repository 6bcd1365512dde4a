// The texts of the options: stops, rows at fractions, path tables.
#include <charconv>
#include <cmath>

#include "evolve/evolve.h"

namespace dk::evolve {
namespace {

constexpr std::array<std::string_view, kElementCount> kElementNames = {"Mg", "Si", "Fe", "Na",
                                                                       "Ca", "Al", "O"};

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// The whole text as one finite number, or nullopt.
std::optional<double> number(std::string_view s) {
  s = trim(s);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  double v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v))
    return std::nullopt;
  return v;
}

std::string quoted(std::string_view s) { return "'" + std::string(s) + "'"; }

}  // namespace

std::string_view element_name(Element e) { return kElementNames[static_cast<int>(e)]; }

std::optional<Element> find_element(std::string_view name) {
  for (int i = 0; i < kElementCount; ++i)
    if (kElementNames[i] == name) return static_cast<Element>(i);
  return std::nullopt;
}

Stop parse_stop(std::string_view text) {
  const std::size_t eq = text.find('=');
  if (eq == std::string_view::npos)
    throw BadOptions("--until needs t=SECONDS, r=CM, T=K or ELEMENT=FRACTION, not " + quoted(text));
  const std::string_view what = text.substr(0, eq);
  const std::optional<double> v = number(text.substr(eq + 1));
  if (!v) throw BadOptions("--until " + quoted(text) + ": " + quoted(text.substr(eq + 1)) +
                           " is not a finite number");
  if (what == "t" || what == "r" || what == "T") {
    if (*v <= 0) throw BadOptions("--until " + quoted(text) + ": the value must be above 0");
    const Stop::Kind kind = what == "t"   ? Stop::Kind::Time
                            : what == "r" ? Stop::Kind::Radius
                                          : Stop::Kind::Temperature;
    return Stop{kind, Element::Mg, *v};
  }
  const std::optional<Element> e = find_element(what);
  if (!e)
    throw BadOptions("--until " + quoted(text) + ": " + quoted(what) +
                     " is none of t, r, T, Mg, Si, Fe, Na, Ca, Al, O");
  if (!(*v > 0 && *v < 1))
    throw BadOptions("--until " + quoted(text) + ": a fraction remaining must lie between 0 and 1");
  return Stop{Stop::Kind::Fraction, *e, *v};
}

FractionRows parse_fraction_rows(std::string_view text) {
  const std::size_t eq = text.find('=');
  const std::optional<Element> e =
      eq == std::string_view::npos ? std::nullopt : find_element(text.substr(0, eq));
  if (!e)
    throw BadOptions("--at needs ELEMENT=F1,F2,... with ELEMENT one of Mg, Si, Fe, Na, Ca, Al, O, not " +
                     quoted(text));
  FractionRows rows{*e, {}};
  std::string_view list = text.substr(eq + 1);
  while (true) {
    const std::size_t comma = list.find(',');
    const std::string_view item = list.substr(0, comma);
    const std::optional<double> v = number(item);
    if (!v || !(*v > 0 && *v < 1))
      throw BadOptions("--at " + quoted(text) + ": " + quoted(item) +
                       " is not a fraction between 0 and 1");
    rows.fractions.push_back(*v);
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return rows;
}

Path parse_path(std::string_view bytes, std::string_view where) {
  Path path;
  std::vector<std::vector<double>*> columns;
  const std::string w(where);
  int line_number = 0;
  bool header = true;
  while (!bytes.empty()) {
    const std::size_t nl = bytes.find('\n');
    const std::string_view line = trim(bytes.substr(0, nl));
    bytes.remove_prefix(nl == std::string_view::npos ? bytes.size() : nl + 1);
    ++line_number;
    const std::string at = w + ", line " + std::to_string(line_number);
    if (line.empty()) {
      if (header) throw BadOptions(at + ": the header line TIME,... is missing");
      continue;
    }
    std::vector<std::string_view> cells;
    for (std::string_view rest = line;;) {
      const std::size_t comma = rest.find(',');
      cells.push_back(trim(rest.substr(0, comma)));
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
    if (header) {
      header = false;
      if (cells[0] != "TIME") throw BadOptions(at + ": the first column must be TIME, not " + quoted(cells[0]));
      columns.push_back(&path.time);
      for (std::size_t i = 1; i < cells.size(); ++i) {
        std::vector<double>* c = cells[i] == "TEMP"     ? &path.temp
                                 : cells[i] == "PTOTAL" ? &path.ptotal
                                 : cells[i] == "PH2"    ? &path.ph2
                                                        : nullptr;
        if (c == nullptr)
          throw BadOptions(at + ": column " + quoted(cells[i]) + " is none of TEMP, PTOTAL, PH2");
        for (const std::vector<double>* seen : columns)
          if (seen == c) throw BadOptions(at + ": column " + quoted(cells[i]) + " appears twice");
        columns.push_back(c);
      }
      continue;
    }
    if (cells.size() != columns.size())
      throw BadOptions(at + ": " + std::to_string(cells.size()) + " values where the header has " +
                       std::to_string(columns.size()));
    for (std::size_t i = 0; i < cells.size(); ++i) {
      const std::optional<double> v = number(cells[i]);
      if (!v) throw BadOptions(at + ": " + quoted(cells[i]) + " is not a finite number");
      if (columns[i] == &path.temp && *v <= 0) throw BadOptions(at + ": TEMP must be above 0 K");
      if (columns[i] != &path.time && columns[i] != &path.temp && *v < 0)
        throw BadOptions(at + ": a pressure cannot be negative");
      columns[i]->push_back(*v);
    }
    const std::size_t n = path.time.size();
    if (n == 1 && path.time[0] != 0) throw BadOptions(at + ": the first row must be at TIME 0");
    if (n > 1 && !(path.time[n - 1] > path.time[n - 2]))
      throw BadOptions(at + ": TIME must increase from row to row");
  }
  if (header) throw BadOptions(w + ": empty; a path needs a header line and at least two rows");
  if (path.time.size() < 2) throw BadOptions(w + ": a path needs at least two rows");
  return path;
}

}  // namespace dk::evolve
