#include "evolve/validity.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "core/decimal_digits.h"
#include "evolve/events.h"

namespace dk::evolve {
namespace {

// The quantities of the range, in the order of RangeWatch's flags.
enum Quantity { kTemp, kSiO2, kMgO, kCaO };

constexpr double kNone = 1e300;  // above any mole fraction

// What a quantity outside its range means for the fluxes, by quantity and side.
struct Bound {
  std::string_view name, unit;
  double least, most;  // most: kNone where the term cannot reach 100 times its reference
  std::string_view below, above;
};

constexpr Bound kBounds[] = {
    {"TEMP", " K", kLawsLeastTemp, kLawsMostTemp,
     "their Arrhenius terms are extrapolated more than 100 K below the 1773 to "
     "2173 K of the experiments they describe",
     "their Arrhenius terms are extrapolated more than 100 K above the 1773 to "
     "2173 K of the experiments they describe"},
    {"x_SiO2", "", kSiOTermLeastX, kSiOTermMostX,
     "the SiO law's composition term exp(8 (x_SiO2/0.3628 - 1)) is below 1/100 of its "
     "reference value, and the SiO flux is extrapolated",
     "the SiO law's composition term exp(8 (x_SiO2/0.3628 - 1)) is above 100 times its "
     "reference value, and the SiO flux is extrapolated"},
    {"x_MgO", "", kMgTermLeastX, kNone,
     "the Mg law's composition term x_MgO/0.2605 is below 1/100 of its reference value, and "
     "the Mg flux is extrapolated",
     ""},
    {"x_CaO", "", kCaTermLeastX, kNone,
     "the Ca law's composition term x_CaO/0.452 is below 1/100 of its reference value, and the "
     "Ca flux is extrapolated",
     ""},
};

std::string number(double x, std::string_view unit) { return shortest_text(x) + std::string(unit); }

// "F_MG" of Element::Mg.
std::string fraction_column(Element e) {
  std::string name = "F_" + std::string(element_name(e));
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

}  // namespace

void RangeWatch::check(double t, const LawInputs& at, std::vector<std::string>& warnings) {
  const Bound& temp = kBounds[kTemp];
  if (!(at.TEMP >= temp.least && at.TEMP <= temp.most)) warn(kTemp, t, at.TEMP, warnings);
  double total = 0.0;
  for (double n : at.oxides) total += std::max(n, 0.0);
  if (!(total > 0)) return;
  // An oxide the melt holds none of (absent, or run out) has no flux to extrapolate.
  const std::pair<Quantity, int> terms[] = {{kSiO2, SiO2}, {kMgO, MgO}, {kCaO, CaO}};
  for (const auto& [q, oxide] : terms) {
    if (!system_.remaining(oxide)) continue;
    const double x = std::max(at.oxides[oxide], 0.0) / total;
    if (!(x >= kBounds[q].least && x <= kBounds[q].most)) warn(q, t, x, warnings);
  }
}

// "at t = 13.9 s x_SiO2 is 0.58 (above 0.572): outside the range of the flux laws: ...".
void RangeWatch::warn(int quantity, double t, double value, std::vector<std::string>& warnings) {
  if (warned_[quantity]) return;
  warned_[quantity] = true;
  const Bound& b = kBounds[quantity];
  const bool below = !(value > b.most);
  // The temperature is the whole melt's; a zoned melt's composition is its surface's.
  const std::string where = quantity == kTemp ? std::string() : where_;
  warnings.push_back(
      "at t = " + shortest_text(t) + " s " + std::string(b.name) + where + " is " +
      number(value, b.unit) + " (" + (below ? "below " : "above ") +
      number(below ? b.least : b.most, b.unit) +
      "): outside the range of the flux laws: " + std::string(below ? b.below : b.above));
}

BackwardWatch::BackwardWatch(const Options& options, const DropletSystem& system)
    : options_(options), system_(system) {
  if (!options.backward) return;
  for (const Stop& s : options.stops)
    if (s.kind == Stop::Kind::Fraction) tracks_.push_back({&s});
}

std::string BackwardWatch::stops_text() const {
  std::string list;
  for (const Stop& s : options_.stops) list += (list.empty() ? "" : ", ") + stop_text(s);
  return (options_.stops.size() == 1 ? "its stop " : "its stops ") + list;
}

std::string BackwardWatch::radius_reason(double radius) const {
  return "the radius reached " + number(radius, " cm") + ", twice the residue's " +
         number(system_.radius0(), " cm") +
         ": no precursor of this residue is that large, and the run ends before " + stops_text();
}

// The fraction's logarithm p = ln F at the first step past each doubling of the time run;
// over the last two doublings it gained q1 and then q2 a doubling. Where q2 <= q1 (the
// gain a doubling not growing) and q2 times the doublings left before the latest time is
// less than what the stop still asks, the fraction would reach the stop, gaining no more
// a doubling than now, only after kLatestTime.
std::string BackwardWatch::levelled_off(double s, const double* y) {
  for (Track& k : tracks_) {
    if (!(s >= k.next) || !(s > 0)) continue;
    if (k.n == 3) {
      std::rotate(k.s.begin(), k.s.begin() + 1, k.s.end());
      std::rotate(k.p.begin(), k.p.begin() + 1, k.p.end());
      --k.n;
    }
    k.s[k.n] = s;
    k.p[k.n] = std::log(system_.fraction(k.stop->element, y));
    ++k.n;
    k.next = 2.0 * s;
    if (k.n < 3) continue;
    const double q1 = (k.p[1] - k.p[0]) / std::log2(k.s[1] / k.s[0]);
    const double q2 = (k.p[2] - k.p[1]) / std::log2(k.s[2] / k.s[1]);
    const double left = std::log(k.stop->value) - k.p[2];
    if (!(q2 <= q1 && q2 * std::log2(kLatestTime / s) < left)) continue;
    char gain[32];
    std::snprintf(gain, sizeof gain, "%.2g", std::expm1(q2));
    return stop_text(*k.stop) + " is out of reach: " + fraction_column(k.stop->element) +
           " has levelled off at " + shortest_text(std::exp(k.p[2])) +
           " (over the last doubling of the time run back it grew by " + gain +
           " of itself, no more than over the doubling before; growing by that a doubling, it "
           "would reach " +
           shortest_text(k.stop->value) + " only after 1e20 s, the latest time of a trajectory)";
  }
  return {};
}

double radius_crossing(double s0, double s1, double bound,
                       const std::function<double(double)>& radius_at) {
  double lo = s0, hi = s1;
  for (int k = 0; k < 200; ++k) {
    const double mid = lo + (hi - lo) / 2;
    if (!(mid > lo && mid < hi)) break;
    (radius_at(mid) >= bound ? hi : lo) = mid;
  }
  return hi;
}

}  // namespace dk::evolve
