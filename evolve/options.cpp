// The options' texts and rules.
#include "evolve/options.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/command_line.h"
#include "core/decimal_digits.h"
#include "core/number_text.h"
#include "evolve/events.h"

namespace dk::evolve {
namespace {

constexpr std::array<std::string_view, kElementCount> kElementNames = {"Mg", "Si", "Fe", "Na",
                                                                       "Ca", "Al", "O"};

// The solver's settings and the timed rows.
void check_numbers(const Options& o) {
  if (o.cooling && o.path) throw BadOptions("--cooling and --path cannot be combined");
  if (o.cooling && !std::isfinite(*o.cooling))
    throw BadOptions("--cooling needs a finite number of K per hour");
  if (!(o.rtol > 0 && o.rtol < 1))
    throw BadOptions("--rtol must lie between 0 and 1, not " + shortest_text(o.rtol));
  if (!(o.isotope_atol > 0 && std::isfinite(o.isotope_atol)))
    throw BadOptions("the isotope tolerance must be above 0");
  if (!(o.oxide_atol > 0 && o.oxide_atol < 1))
    throw BadOptions("the oxide tolerance must lie between 0 and 1");
  if (!(o.every >= 0 && std::isfinite(o.every)))
    throw BadOptions("--every must be a number of seconds above 0");
  if (o.max_steps < 1) throw BadOptions("the step limit must be at least 1");
  if (o.points < 0) throw BadOptions("--points must be a whole number above 0");
  if (!(o.decades > 0 && std::isfinite(o.decades)))
    throw BadOptions("the decades of --points must be above 0");
}

std::string none_at_start(std::string_view option, Element e) {
  return std::string(option) + " " + std::string(element_name(e)) +
         "=...: the melt holds none of that element at the start";
}

// Whether the temperature path from `start` K passes through T.
bool temperature_reached(const Options& o, double start, double T) {
  if (o.cooling) return *o.cooling > 0 ? T < start : *o.cooling < 0 && T > start;
  const auto [lo, hi] = std::minmax_element(o.path->temp.begin(), o.path->temp.end());
  return *lo <= T && T <= *hi;
}

// The stops, and --points, which counts down from the t= stop.
void check_stops(const Options& o, const ElementsHeld& held, double start_temp) {
  int time_stops = 0;
  for (const Stop& s : o.stops) {
    if (!(std::isfinite(s.value) && s.value > 0))
      throw BadOptions("a stop's value must be finite and above 0");
    switch (s.kind) {
      case Stop::Kind::Time:
        if (s.value > kLatestTime)
          throw BadOptions("--until t=" + shortest_text(s.value) +
                           ": beyond 1e20 s (3e12 years), the latest time a trajectory reaches");
        ++time_stops;
        break;
      case Stop::Kind::Fraction:
        if (!(s.value < 1)) throw BadOptions("a fraction remaining must lie between 0 and 1");
        if (!held[static_cast<int>(s.element)])
          throw BadOptions(none_at_start("--until", s.element));
        break;
      case Stop::Kind::Temperature:
        if (!o.cooling && !(o.path && !o.path->temp.empty()))
          throw BadOptions("--until T=K needs a temperature path (--cooling, or --path with TEMP)");
        if (s.value == start_temp)
          throw BadOptions("--until T=" + shortest_text(s.value) +
                           ": the start's own temperature; a stop lies ahead of the start");
        if (std::isfinite(start_temp) && !temperature_reached(o, start_temp, s.value))
          throw BadOptions("--until T=" + shortest_text(s.value) + ": the temperature path from " +
                           shortest_text(start_temp) + " K never reaches it");
        break;
      case Stop::Kind::Radius:
        break;
    }
  }
  if (o.points > 0 && time_stops == 0) throw BadOptions("--points needs a stop --until t=SECONDS");
}

void check_fraction_rows(const Options& o, const ElementsHeld& held) {
  for (const FractionRows& a : o.at) {
    if (!held[static_cast<int>(a.element)]) throw BadOptions(none_at_start("--at", a.element));
    for (double f : a.fractions)
      if (!(f > 0 && f < 1))
        throw BadOptions("--at: a fraction remaining must lie between 0 and 1");
  }
}

// What parse_path makes sure of, for a path made otherwise.
void check_path(const Path& p) {
  const std::size_t n = p.time.size();
  if (n < 2 || p.time[0] != 0)
    throw BadOptions("a path needs at least two rows, the first at TIME 0");
  for (std::size_t i = 1; i < n; ++i)
    if (!(p.time[i] > p.time[i - 1]) || !std::isfinite(p.time[i]))
      throw BadOptions("the times of a path must increase");
  for (const std::vector<double>* v : {&p.temp, &p.ptotal, &p.ph2})
    if (!v->empty() && v->size() != n) throw BadOptions("a path column needs a value in every row");
}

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
    throw BadOptions("--until needs t=SECONDS, r=CM, T=K or ELEMENT=FRACTION, not " +
                     dk::quoted_text(text));
  const std::string_view what = text.substr(0, eq);
  const std::optional<double> v = dk::option_number(text.substr(eq + 1));
  if (!v)
    throw BadOptions("--until " + dk::quoted_text(text) + ": " +
                     dk::quoted_text(text.substr(eq + 1)) + " is not a finite number");
  if (what == "t" || what == "r" || what == "T") {
    if (*v <= 0)
      throw BadOptions("--until " + dk::quoted_text(text) + ": the value must be above 0");
    const Stop::Kind kind = what == "t"   ? Stop::Kind::Time
                            : what == "r" ? Stop::Kind::Radius
                                          : Stop::Kind::Temperature;
    return Stop{kind, Element::Mg, *v};
  }
  const std::optional<Element> e = find_element(what);
  if (!e)
    throw BadOptions("--until " + dk::quoted_text(text) + ": " + dk::quoted_text(what) +
                     " is none of t, r, T, Mg, Si, Fe, Na, Ca, Al, O");
  if (!(*v > 0 && *v < 1))
    throw BadOptions("--until " + dk::quoted_text(text) +
                     ": a fraction remaining must lie between 0 and 1");
  return Stop{Stop::Kind::Fraction, *e, *v};
}

FractionRows parse_fraction_rows(std::string_view text) {
  const std::size_t eq = text.find('=');
  const std::optional<Element> e =
      eq == std::string_view::npos ? std::nullopt : find_element(text.substr(0, eq));
  if (!e)
    throw BadOptions(
        "--at needs ELEMENT=F1,F2,... with ELEMENT one of Mg, Si, Fe, Na, Ca, Al, O, not " +
        dk::quoted_text(text));
  FractionRows rows{*e, {}};
  std::string_view list = text.substr(eq + 1);
  while (true) {
    const std::size_t comma = list.find(',');
    const std::string_view item = list.substr(0, comma);
    const std::optional<double> v = dk::option_number(item);
    if (!v || !(*v > 0 && *v < 1))
      throw BadOptions("--at " + dk::quoted_text(text) + ": " + dk::quoted_text(item) +
                       " is not a fraction between 0 and 1");
    rows.fractions.push_back(*v);
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return rows;
}

// In the order the rules have always been checked in, so that options that break several
// are refused for the same one.
void check_options(const Options& options, const ElementsHeld& held, double start_temp) {
  check_has_stop(options);
  check_numbers(options);
  check_stops(options, held, start_temp);
  check_fraction_rows(options, held);
  if (options.path) check_path(*options.path);
}

// The most rows --points asks for.
constexpr std::uint64_t kMostPoints = 1000000;

void check_has_stop(const Options& options) {
  if (options.stops.empty())
    throw BadOptions(
        "no stop: give at least one --until (t=SECONDS, r=CM, T=K or ELEMENT=FRACTION)");
}

double every_seconds(double seconds) {
  if (!(seconds > 0 && std::isfinite(seconds)))
    throw BadOptions("--every needs a finite number of seconds above 0");
  return seconds;
}

int parse_points(std::string_view text) {
  const std::optional<std::uint64_t> n = dk::whole_number(text);
  if (!n || *n < 1 || *n > kMostPoints)
    throw BadOptions("--points needs a whole number from 1 to 1000000, not " +
                     dk::quoted_text(text));
  return static_cast<int>(*n);
}

int points_count(std::int64_t n) {
  if (n < 1 || n > static_cast<std::int64_t>(kMostPoints))
    throw BadOptions("--points needs a whole number from 1 to 1000000, not " + std::to_string(n));
  return static_cast<int>(n);
}

}  // namespace dk::evolve
