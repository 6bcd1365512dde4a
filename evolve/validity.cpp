#include "evolve/validity.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "core/decimal_digits.h"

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

}  // namespace dk::evolve
