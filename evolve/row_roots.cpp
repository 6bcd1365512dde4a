// The rows asked for at fractions and δ, and the root functions that stand for them
// (evolve/events.h, RowRoots).
#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "core/decimal_digits.h"
#include "evolve/events.h"

namespace dk::evolve {
namespace {

// A δ's functions: the nearest value above the state, the nearest below, a value the state
// sits on, then the values held.
constexpr std::size_t kAbove = 0, kBelow = 1, kAt = 2, kHeldFirst = 3;
// The room for held values that a δ's functions start with: the values held at once are
// those written at one time and not yet passed, one in all but contrived lists.
constexpr std::size_t kHeldRoom = 4;
// A function with no value to stand for is held, on the side that its place keeps: the
// nearest value above lies above the state, the others anywhere.
constexpr int kEmptyAbove = -1, kEmpty = 1;

// The first position of a sorted vector whose value is >= x, and > x.
std::size_t from(const std::vector<double>& v, double x) {
  return static_cast<std::size_t>(std::lower_bound(v.begin(), v.end(), x) - v.begin());
}
std::size_t beyond(const std::vector<double>& v, double x) {
  return static_cast<std::size_t>(std::upper_bound(v.begin(), v.end(), x) - v.begin());
}

std::size_t distinct_values(const std::vector<double>& sorted) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < sorted.size(); ++i) n += i == 0 || sorted[i] != sorted[i - 1];
  return n;
}

}  // namespace

void RowRoots::make(const Options& options, const DropletSystem& system, std::vector<Root>& roots) {
  for (const FractionRows& a : options.at)
    for (double f : a.fractions) {
      fraction_entries_.push_back({f, f});
      fraction_elements_.push_back(a.element);
    }
  for (const DeltaRows& a : options.at_delta)
    for (double v : a.values) {
      Entry e{system.delta_scale().log_at(a.delta, v), v};
      e.reached = e.value == 0.0;  // at the start's own δ: the start's row
      delta_entries_.push_back(e);
      delta_kinds_.push_back(a.delta);
    }
  // The elements and δs in the order the options first name them, the values of each
  // sorted once.
  for (std::size_t i = 0; i < fraction_entries_.size(); ++i) {
    auto g = std::find_if(fractions_.begin(), fractions_.end(),
                          [&](const Fractions& f) { return f.element == fraction_elements_[i]; });
    if (g == fractions_.end()) {
      fractions_.emplace_back();
      fractions_.back().element = fraction_elements_[i];
      g = fractions_.end() - 1;
    }
    g->order.push_back(i);
  }
  for (Fractions& g : fractions_) {
    std::stable_sort(g.order.begin(), g.order.end(), [&](std::size_t a, std::size_t b) {
      return fraction_entries_[a].value > fraction_entries_[b].value;
    });
    g.end = g.order.size();
  }
  for (std::size_t i = 0; i < delta_entries_.size(); ++i) {
    auto g = std::find_if(deltas_.begin(), deltas_.end(),
                          [&](const Deltas& d) { return d.delta == delta_kinds_[i]; });
    if (g == deltas_.end()) {
      deltas_.emplace_back();
      deltas_.back().delta = delta_kinds_[i];
      g = deltas_.end() - 1;
    }
    g->order.push_back(i);
  }
  for (Deltas& d : deltas_) {
    std::stable_sort(d.order.begin(), d.order.end(), [&](std::size_t a, std::size_t b) {
      return delta_entries_[a].value < delta_entries_[b].value;
    });
    for (std::size_t i : d.order) d.values.push_back(delta_entries_[i].value);
    d.held_room = std::min(distinct_values(d.values), kHeldRoom);
  }
  first_ = roots.size();
  lay_out(roots);
}

// The rows' functions in the roots from first_ on, in place of those there: each element's,
// then each δ's with room for the values it holds, given to the values the state (at the
// δs' last logarithms) reaches next.
void RowRoots::lay_out(std::vector<Root>& roots) {
  std::vector<Root> slots;
  for (Fractions& g : fractions_) {
    g.slot = first_ + slots.size();
    Root r{Root::Kind::RowFraction, g.element, 0.0, -1};
    if (g.next < g.end)
      r.value = fraction_entries_[g.order[g.next]].value;
    else
      r.placed = true;
    slots.push_back(r);
  }
  for (Deltas& d : deltas_) {
    while (d.held_room < held_values(d)) d.held_room *= 2;
    d.slot = first_ + slots.size();
    d.stands.assign(kHeldFirst + d.held_room, {0, 0});
    Root r{Root::Kind::RowDelta, Element::Mg, 0.0, 0};
    r.delta = d.delta;
    r.held = kEmpty;
    slots.insert(slots.end(), d.stands.size(), r);
  }
  roots.erase(roots.begin() + static_cast<std::ptrdiff_t>(first_),
              roots.begin() + static_cast<std::ptrdiff_t>(first_ + count_));
  roots.insert(roots.begin() + static_cast<std::ptrdiff_t>(first_), slots.begin(), slots.end());
  count_ = slots.size();
  for (Deltas& d : deltas_) assign(d, roots);
}

// How many distinct values d holds.
std::size_t RowRoots::held_values(const Deltas& d) const {
  std::vector<double> held;
  for (std::size_t p : d.held) held.push_back(d.values[p]);
  std::sort(held.begin(), held.end());
  return distinct_values(held);
}

bool RowRoots::held_at(const Deltas& d, std::size_t position) const {
  return delta_entries_[d.order[position]].held != 0;
}

// Function k of δ d to the value at positions [first, last), or none (held at `empty`).
void RowRoots::give(const Deltas& d, std::vector<Root>& roots, std::size_t k, std::size_t first,
                    std::size_t last, int empty) const {
  Root& r = roots[d.slot + k];
  if (first == last) {
    r.value = 0.0;
    r.held = empty;
  } else {
    r.value = d.values[first];
    r.held = delta_entries_[d.order[first]].held;
  }
}

// Gives d's functions to the values at its last logarithm L: each value held its own, one
// that L sits on, the nearest not held above and below. lay_out has made room for every
// value held.
void RowRoots::assign(Deltas& d, std::vector<Root>& roots) const {
  const std::vector<double>& v = d.values;
  std::vector<std::size_t> held = d.held;
  std::sort(held.begin(), held.end());
  std::size_t k = kHeldFirst;
  for (std::size_t i = 0; i < held.size(); ++k) {
    const double value = v[held[i]];
    d.stands[k] = {from(v, value), beyond(v, value)};
    while (i < held.size() && v[held[i]] == value) ++i;
  }
  for (; k < d.stands.size(); ++k) d.stands[k] = {0, 0};
  const double L = d.last;
  const std::size_t at = from(v, L), above = beyond(v, L);
  d.stands[kAt] = at < above && !held_at(d, at) ? std::pair{at, above} : std::pair{at, at};
  std::size_t p = above;
  while (p < v.size() && held_at(d, p)) p = beyond(v, v[p]);
  d.stands[kAbove] = {p, p < v.size() ? beyond(v, v[p]) : p};
  p = at;
  while (p > 0 && held_at(d, p - 1)) p = from(v, v[p - 1]);
  d.stands[kBelow] = {p > 0 ? from(v, v[p - 1]) : p, p};
  for (std::size_t j = 0; j < d.stands.size(); ++j)
    give(d, roots, j, d.stands[j].first, d.stands[j].second, j == kAbove ? kEmptyAbove : kEmpty);
}

void RowRoots::hold(Deltas& d, std::size_t first, std::size_t last, int side) {
  for (std::size_t p = first; p < last; ++p) {
    Entry& e = delta_entries_[d.order[p]];
    if (e.held != 0) continue;  // a held value's function is constant: it is not found
    e.held = side;
    e.reached = true;
    d.held.push_back(p);
  }
}

// The values of d found at the solver's root, where its logarithm is L: those crossed since
// its last return (with a function of their own they would all have changed sign; those
// left out lie beyond one that did), and the one it sat on where that one's function was
// found. Held on the side they crossed to.
bool RowRoots::found_delta(Deltas& d, const std::vector<int>& found, double L) {
  int side = 0;
  for (std::size_t k = 0; k < d.stands.size(); ++k)
    if (k != kAt && found[d.slot + k] != 0) side = found[d.slot + k];
  const int at = found[d.slot + kAt];
  if (side == 0 && at == 0) return false;
  const std::vector<double>& v = d.values;
  if (side > 0) hold(d, beyond(v, d.last), beyond(v, L), 1);
  if (side < 0) hold(d, from(v, L), from(v, d.last), -1);
  if (at != 0) hold(d, d.stands[kAt].first, d.stands[kAt].second, at);
  return true;
}

bool RowRoots::found(std::vector<Root>& roots, const std::vector<int>& found,
                     const DropletSystem& system, const double* y) {
  bool row = false;
  for (Fractions& g : fractions_) {
    if (found[g.slot] == 0) continue;
    row = true;
    // Every value the fraction has reached: with a function of its own each would have
    // been found here.
    const double f = system.fraction(g.element, y);
    while (g.next < g.end && f - fraction_entries_[g.order[g.next]].value <= 0) {
      fraction_entries_[g.order[g.next]].reached = true;
      ++g.next;
    }
    Root& r = roots[g.slot];
    if (g.next < g.end)
      r.value = fraction_entries_[g.order[g.next]].value;
    else
      r.placed = true;
  }
  for (Deltas& d : deltas_)
    row = found_delta(d, found, y[kOxides + followed_ratio(d.delta)]) || row;
  return row;
}

bool RowRoots::run_out(std::vector<Root>& roots, Element element, double f) {
  bool row = false;
  for (Fractions& g : fractions_) {
    if (g.element != element) continue;
    // The values below f are the last of the order.
    std::size_t first = g.end;
    while (first > g.next && fraction_entries_[g.order[first - 1]].value < f) --first;
    row = first < g.end;
    for (std::size_t p = first; p < g.end; ++p) fraction_entries_[g.order[p]].reached = true;
    g.end = first;
    if (g.next == g.end) roots[g.slot].placed = true;
  }
  return row;
}

bool RowRoots::after_return(std::vector<Root>& roots, const double* y, bool fresh) {
  for (Deltas& d : deltas_) {
    const double L = y[kOxides + followed_ratio(d.delta)];
    std::erase_if(d.held, [&](std::size_t p) {
      Entry& e = delta_entries_[d.order[p]];
      if (!((L - e.value) * e.held > 0)) return false;
      e.held = 0;
      return true;
    });
    // A held value's own function follows it: constant while it is held, L - value after.
    for (std::size_t k = kHeldFirst; k < d.stands.size(); ++k)
      if (d.stands[k].first < d.stands[k].second)
        roots[d.slot + k].held = delta_entries_[d.order[d.stands[k].first]].held;
    d.last = L;
  }
  return fresh && reassign(roots);
}

bool RowRoots::restarted(std::vector<Root>& roots, const double* y) {
  for (Deltas& d : deltas_) d.last = y[kOxides + followed_ratio(d.delta)];
  return reassign(roots);
}

// Every δ's functions given again; laid out again where one holds more values than it
// has room for.
bool RowRoots::reassign(std::vector<Root>& roots) {
  for (const Deltas& d : deltas_)
    if (held_values(d) > d.held_room) {
      lay_out(roots);
      return true;
    }
  for (Deltas& d : deltas_) assign(d, roots);
  return false;
}

std::vector<std::string> RowRoots::not_reached() const {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < fraction_entries_.size(); ++i)
    if (!fraction_entries_[i].reached)
      out.push_back("--at " + std::string(element_name(fraction_elements_[i])) + "=" +
                    shortest_text(fraction_entries_[i].value));
  for (std::size_t i = 0; i < delta_entries_.size(); ++i)
    if (!delta_entries_[i].reached)
      out.push_back("--at " + std::string(delta_name(delta_kinds_[i])) + "=" +
                    shortest_text(delta_entries_[i].given));
  return out;
}

}  // namespace dk::evolve
