// The droplet through time: the evaporation model integrated along a path of temperature
// and pressures.
//
// The state is the moles of the six oxides in the sphere and, for Mg, Si, Fe and O, the
// logarithm of the melt's isotope ratio relative to its start. Every state is evaluated
// through the evaluation API (run/evaluation.h) with its weight percentages, radius,
// temperature and pressures set and every other field as the start gives it; the oxides
// leave at the record's fluxes times the sphere's area, and each isotope ratio follows
// d ln(R/R0)/dt = (ALPHAACT - 1) d ln N(element)/dt. CVODES integrates the system (BDF,
// dense Newton, difference-quotient Jacobian) and its root finding places the stops and
// the rows asked for at given fractions. docs/evolve.md has the equations and their limits.
//
// Nothing here touches a file or the console: the rows go to a sink as they are made,
// one at a time, so that a trajectory of any length takes the same memory.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/program_exit.h"
#include "run/evaluation.h"

namespace dk::evolve {

// Options that cannot describe a run; the text says which and why.
class BadOptions : public BadInput {
 public:
  using BadInput::BadInput;
};

// The elements whose fraction remaining is followed, in column order.
enum class Element { Mg, Si, Fe, Na, Ca, Al, O };
inline constexpr int kElementCount = 7;
// "Mg", "Si", ... and back (nullopt for another name).
std::string_view element_name(Element e);
std::optional<Element> find_element(std::string_view name);

// A table of conditions against time, linear between rows. time[0] is 0 and the times
// increase; each of temp, ptotal and ph2 is empty (the start's value throughout) or has a
// value for every row.
struct Path {
  std::vector<double> time, temp, ptotal, ph2;
};

// Reads a path table: a header line "TIME" followed by any of TEMP, PTOTAL, PH2 (comma
// separated, any order), then one row of numbers per line. Throws BadOptions naming the
// line and what is wrong with it; `where` names the source in the messages.
Path parse_path(std::string_view bytes, std::string_view where);

// A condition that ends the run when the trajectory reaches it.
struct Stop {
  enum class Kind { Time, Fraction, Radius, Temperature };
  Kind kind;
  Element element = Element::Mg;  // Fraction only
  double value;
};
// "t=3600", "Mg=0.1", "r=0.1", "T=1500". Throws BadOptions.
Stop parse_stop(std::string_view text);

// Rows at given fractions remaining of one element: "Mg=0.9,0.7,0.5". Throws BadOptions.
struct FractionRows {
  Element element;
  std::vector<double> fractions;
};
FractionRows parse_fraction_rows(std::string_view text);

struct Options {
  // The path: isothermal at the start's conditions unless one of these is given.
  std::optional<double> cooling;  // K per hour, TEMP(t) = TEMP(0) - cooling t / 3600
  std::optional<Path> path;       // not with cooling

  std::vector<Stop> stops;  // at least one; the first reached ends the run

  // Rows besides the one at t = 0 and the one at the end.
  double every = 0;   // s; a row at every multiple of this (0: none)
  int points = 0;     // rows logarithmically spaced over `decades` decades below the t= stop
  double decades = 6;
  std::vector<FractionRows> at;

  // Tolerances: relative for every component; absolute 1e-12 for the isotope logarithms,
  // and for each oxide oxide_atol times its start (times the total moles for an absent one).
  double rtol = 1e-8;
  double isotope_atol = 1e-12;
  double oxide_atol = 1e-12;
  std::int64_t max_steps = 10'000'000;  // solver steps in all; more is a solver failure

  // Integrate the mass lost as a quadrature beside the state (costs model evaluations).
  bool mass_quadrature = false;
};

// The columns of a row, in order: name, unit and meaning.
struct ColumnInfo {
  std::string_view name, unit, meaning;
};
inline constexpr int kColumnCount = 46;
extern const std::array<ColumnInfo, kColumnCount> kColumns;
using Row = std::array<double, kColumnCount>;

// Receives each row as it is made. May throw; evolve() then cleans up and rethrows.
using RowSink = std::function<void(const Row&)>;

enum class Ending {
  Stopped,     // a requested stop was reached (program status 0)
  OutOfLimits, // the model left its limits (status 3)
  SolverFailed // the integrator failed (status 1)
};

struct Result {
  Ending ending = Ending::Stopped;
  std::string reason;   // which stop, which limit, or the solver's message
  double time = 0;      // s, time reached
  std::int64_t rows = 0;
  // Solver statistics; model_evaluations counts calls of dk::evaluate.
  std::int64_t steps = 0, model_evaluations = 0, jacobian_evaluations = 0;
  std::int64_t error_test_failures = 0, nonlinear_failures = 0;
  // With Options::mass_quadrature: the integral of the mass flux, g, and the mass
  // lost by the state, g, at the end.
  double mass_lost_integral = 0, mass_lost = 0;
};

// Runs the trajectory from `start`. Throws BadOptions before any row when the options
// cannot describe a run.
Result evolve(const Inputs& start, const Options& options, const RowSink& sink);

// The system that the solver integrates, for tools that compare other integrators with
// it (the benchmark's fixed-step loop): the state is the six oxides' moles, then
// ln(R/R0) of Mg, Si, Fe and O.
class RightHandSide {
 public:
  static constexpr int kSize = 10;
  RightHandSide(const Inputs& start, const Options& options);  // throws BadOptions
  ~RightHandSide();
  RightHandSide(const RightHandSide&) = delete;
  RightHandSide& operator=(const RightHandSide&) = delete;

  std::array<double, kSize> start() const;
  // dy/dt at (t, y); false where the model is outside its limits.
  bool operator()(double t, const double* y, double* dydt);
  double fraction(Element e, const double* y) const;
  std::int64_t model_evaluations() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The header line and the row as the program writes them: comma separated, each value the
// shortest text that reads back to the same double, a line feed at the end.
std::string header_line();
void append_row(std::string& out, const Row& row);

}  // namespace dk::evolve
