// The events of a trajectory that the solver's root finding places: the stops at a
// fraction, a radius, a temperature or a δ, the rows at fractions and δ (--at), the model's limits
// (MgO gone, the sphere evaporated), an oxide running out, and the hydrogen threshold,
// where the oxygen pressure changes branch. The stop at a time and the path's corners are
// the solver's stop times, not roots.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "evolve/ode/droplet_system.h"
#include "evolve/options.h"

namespace dk::evolve {

// A sphere this fraction of its starting radius has evaporated; the model says nothing
// about the last dust of it.
inline constexpr double kSmallestRadius = 1e-6;

// The latest time a trajectory reaches, s (3e12 years). A droplet that has not reached its
// stop by then hardly evaporates; beyond it the time's resolution (16384 s at 1e20 s)
// becomes coarser than the solver's steps can be resolved with.
inline constexpr double kLatestTime = 1e20;

// A root function of (t, y): value - `value` of a fraction, the radius, the temperature,
// an oxide's content, the hydrogen pressure, or the logarithm of an isotope ratio
// (ln(R/R0), whose value at the δ asked for is `value`).
struct Root {
  enum class Kind {
    StopFraction,
    StopRadius,
    StopTemperature,
    StopDelta,
    RowFraction,
    RowDelta,
    LimitMgO,
    LimitRadius,
    HydrogenThreshold,
    Exhausted
  } kind;
  Element element = Element::Mg;  // for Exhausted: the oxide's element
  double value = 0;
  int direction = 0;  // -1: falling through the value only, +1: rising only
  // The function of an element's rows at fractions with no row left ahead: held at -1.
  // Fractions only fall: left at f - F, the last row written would stay 0 at its own time,
  // where the solver's next step looks for roots again and refuses a root "at and very
  // near" the time it starts from.
  bool placed = false;
  // For a δ: which, and the δ asked for, permil (`value` is the logarithm it is at).
  Delta delta = Delta::D25Mg;
  double given = 0;
  // A row at a δ just written, held on the side of its value that the crossing went to
  // (+1 or -1) until the state is strictly on that side: the next step then does not find
  // it again at the row's own time, and a later crossing back is found as a row of its
  // own. 0: not held. (A δ row's function with no value to stand for is held too.)
  int held = 0;
};

// The earliest stop at a time, s (infinity for none).
double time_stop(const Options& options);

// The rows asked for at fractions and δ (--at), and the few root functions that stand for
// them. A root function for every row would make each evaluation of the roots, and each
// of the solver's root searches, cost as many operations as there are rows, and a table of
// N rows cost N^2; instead the values of each element and each δ are sorted once, and the
// solver sees only those that the state can reach next:
//   - an element's fractions only fall: one function, f - F of the largest F not yet
//     reached, moved on to the next where a row is written;
//   - a δ moves either way: one function for the nearest value above and one for the
//     nearest below, one for a value the state sits on where the solver starts (which it
//     may leave either way), and one for each value held after a row.
// The solver's root search (CVODES's: the function whose estimated crossing comes first
// leads each secant step, among those that change sign) finds with these the times, and
// so the rows, bit for bit, that it finds with a function for every row: of the values
// whose functions are left out, none changes sign within a step unless one nearer the
// state does, and the nearer one comes first. A function stands for another value only
// where the solver evaluates every root function afresh before its next step (after a
// root, a restart or a change of method): elsewhere it keeps the values of the last
// step's end, which a new function would not share.
class RowRoots {
 public:
  // The rows of the options, their functions appended to `roots`.
  void make(const Options& options, const DropletSystem& system, std::vector<Root>& roots);

  // At a root of the solver: whether one of the rows' functions was found, and if so the
  // rows it reached marked (every value of that element or δ that the state crossed or
  // reached since the solver's last return, the same values that their own functions
  // would have found), a δ's held on the side they crossed to. y: the bulk state.
  bool found(std::vector<Root>& roots, const std::vector<int>& found, const DropletSystem& system,
             const double* y);
  // An oxide of `element` ran out at its fraction f: whether a row of the element lies
  // below f (reached there, at the fraction written 0); those rows are reached.
  bool run_out(std::vector<Root>& roots, Element element, double f);
  // After every return of the solver, at the bulk state y: the held δ rows that y is
  // strictly past let go. `fresh`: the solver evaluates every root function afresh before
  // its next step, and the functions are given to the values the state can reach next.
  // True where they need more functions than `roots` has (held δ rows beyond the room
  // kept for them): the functions are then laid out again, and the solver must be given
  // their new number and directions.
  bool after_return(std::vector<Root>& roots, const double* y, bool fresh);
  // The solver starts again from the bulk state y (a restart, a change of method, which
  // evaluate every root function afresh): the functions given again, as after_return.
  bool restarted(std::vector<Root>& roots, const double* y);

  // The rows asked for that were never reached, as the options give them ("--at
  // Mg=0.05", "--at D25MG=50"): the fractions', then the δs', in the options' order.
  std::vector<std::string> not_reached() const;

 private:
  struct Entry {
    double value;  // a fraction, or the logarithm at the δ
    double given;  // the δ asked for, permil
    bool reached = false;
    int held = 0;  // a δ's: as Root::held
  };
  // The fractions of one element, by value falling, and their function.
  struct Fractions {
    Element element = Element::Mg;
    std::vector<std::size_t> order;  // into fraction_entries_
    std::size_t next = 0;            // the first not reached
    std::size_t end = 0;             // those from here on were passed where the oxide ran out
    std::size_t slot = 0;            // the function's place in the roots
  };
  // The values of one δ, by value rising, and their functions: above, below, at, held....
  struct Deltas {
    Delta delta = Delta::D25Mg;
    std::vector<std::size_t> order;  // into delta_entries_
    std::vector<double> values;      // theirs, in that order
    std::vector<std::size_t> held;   // the positions held now
    double last = 0;                 // the logarithm at the solver's last return
    std::size_t slot = 0;            // the first function's place in the roots
    std::size_t held_room = 0;       // functions for held values
    // The positions [first, last) that each function stands for: one value, all its copies.
    std::vector<std::pair<std::size_t, std::size_t>> stands;
  };
  void lay_out(std::vector<Root>& roots);
  bool reassign(std::vector<Root>& roots);
  std::size_t held_values(const Deltas& d) const;
  void assign(Deltas& d, std::vector<Root>& roots) const;
  void give(const Deltas& d, std::vector<Root>& roots, std::size_t k, std::size_t first,
            std::size_t last, int empty) const;
  bool held_at(const Deltas& d, std::size_t position) const;
  bool found_delta(Deltas& d, const std::vector<int>& found, double L);
  void hold(Deltas& d, std::size_t first, std::size_t last, int side);

  std::vector<Entry> fraction_entries_, delta_entries_;
  std::vector<Element> fraction_elements_;  // of each fraction entry
  std::vector<Delta> delta_kinds_;          // of each δ entry
  std::vector<Fractions> fractions_;
  std::vector<Deltas> deltas_;
  std::size_t first_ = 0, count_ = 0;  // the rows' functions in the roots
};

// The roots in the solver's order: stops, the rows' functions, the limits, the oxides that
// can run out, the hydrogen threshold where the path moves PH2. atol: the solver's
// absolute tolerances, below which an oxide has run out.
std::vector<Root> make_roots(const Options& options, const DropletSystem& system, const State& atol,
                             RowRoots& rows);
// The root functions at (t, y).
void root_values(const std::vector<Root>& roots, const DropletSystem& system, double t,
                 const double* y, double* g);

// The roots found at one time, by what they mean: the first limit and the first stop (in
// the roots' order), whether PH2 crossed its threshold, and the oxides that ran out. (The
// rows: RowRoots::found.)
struct FoundRoots {
  const Root* limit = nullptr;
  const Root* stop = nullptr;
  bool threshold = false;
  std::vector<const Root*> exhausted;
};
FoundRoots classify(const std::vector<Root>& roots, const std::vector<int>& found);

// The first stop at a fraction of `element` below f, which an oxide running out at
// fraction f has passed (nullptr for none).
const Root* stop_below(const std::vector<Root>& roots, Element element, double f);

// The ending's reason for a limit ("MgO is exhausted ...") or a stop ("Mg=0.1", "r=0.2").
std::string limit_reason(const Root& limit);
std::string stop_reason(const Root& stop);

}  // namespace dk::evolve
