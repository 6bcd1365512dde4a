#include "run/value_check.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/decimal_digits.h"
#include "core/quantity_info.h"
#include "model/gas_diffusion.h"

namespace dk {
namespace {

class ValueChecks {
 public:
  explicit ValueChecks(InputListing& listing) : listing_(listing) {}

  const FieldReading& reading(std::string_view name) const {
    for (const FieldReading& r : listing_.fields)
      if (r.field->name == name) return r;
    throw std::logic_error("no input field " + std::string(name));
  }
  double value(std::string_view name) const { return listing_.record.*reading(name).field->member; }

  // A warning on the field's line, naming its value and unit first.
  void warn(std::string_view name, const std::string& message) {
    const FieldReading& r = reading(name);
    std::string text = std::string(name) + " = " + shortest_text(value(name));
    if (const QuantityInfo* q = find_quantity_info(name); q != nullptr && q->unit != "1") {
      text += ' ';
      text += q->unit;
    }
    listing_.warnings.push_back({r.line, std::string(name), r.text, text + ": " + message});
    warned_.push_back(r.field);
  }
  bool warned(std::string_view name) const {
    const InputField* f = reading(name).field;
    return std::find(warned_.begin(), warned_.end(), f) != warned_.end();
  }

  void positive(std::string_view name, const char* why) {
    if (std::isnan(value(name)))
      warn(name, "not a number");
    else if (!(value(name) > 0))
      warn(name, std::string("must be positive (") + why + ")");
  }
  void not_negative(std::string_view name, const char* why) {
    if (std::isnan(value(name)))
      warn(name, "not a number");
    else if (!(value(name) >= 0))
      warn(name, std::string("must not be negative (") + why + ")");
  }

 private:
  InputListing& listing_;
  std::vector<const InputField*> warned_;
};

void check_values(InputListing& listing) {
  ValueChecks c(listing);
  c.positive("RADIUS", "the sphere's radius");
  c.positive("WTMGO", "the Fe and Na fluxes are divided by the MgO activity");
  for (const char* wt : {"WTSIO2", "WTFEO", "WTNA2O", "WTCAO", "WTAL2O3"})
    c.not_negative(wt, "a weight percentage");
  c.positive("TEMP", "an absolute temperature");
  c.positive("PTOTAL", "the gas diffusivities are divided by it");
  c.not_negative("PH2", "a partial pressure");
  c.positive("ACTMGO", "the Fe and Na fluxes are divided by the MgO activity");
  for (const char* m : {"MASSMG", "MASSSIO", "MASSFE", "MASSNA", "MASSCA", "MASSAL", "MASSALO",
                        "MASSAL3", "MASSGAS"})
    c.positive(m, "a molar mass");

  const double ph2 = c.value("PH2"), ptotal = c.value("PTOTAL");
  if (!c.warned("PH2") && !c.warned("PTOTAL") && ph2 > ptotal)
    c.warn("PH2", "the hydrogen pressure exceeds the total pressure PTOTAL = " +
                      shortest_text(ptotal) + " bar");
  double sum = 0;
  bool all_valid = true;
  for (const char* wt : {"WTMGO", "WTSIO2", "WTFEO", "WTNA2O", "WTCAO", "WTAL2O3"}) {
    sum += c.value(wt);
    all_valid = all_valid && c.value(wt) >= 0;
  }
  if (all_valid && sum == 0)
    c.warn("WTMGO", "the six weight percentages (lines 2 to 7) sum to zero: there is no melt");

  for (const FieldReading& r : listing.fields) {
    if (r.field->member == nullptr || c.warned(r.field->name)) continue;
    if (!std::isfinite(listing.record.*r.field->member))
      c.warn(r.field->name, "not a finite number");
  }

  // The approach term, where the state is one the model can evaluate at all.
  for (const char* f : {"RADIUS", "TEMP", "PTOTAL", "MASSGAS", "MASSMG", "MASSSIO", "MASSFE",
                        "MASSNA", "MASSCA", "MASSAL", "MASSALO", "MASSAL3"})
    if (c.warned(f)) return;
  const RunRecord& rec = listing.record;
  const model::GasDiffusion g =
      model::gas_diffusion({rec.TEMP, rec.PTOTAL, rec.RADIUS, rec.MASSGAS, rec.MASSMG, rec.MASSSIO,
                            rec.MASSFE, rec.MASSNA, rec.MASSCA, rec.MASSAL, rec.MASSALO,
                            rec.MASSAL3, rec.GAMMAMG, rec.GAMMASIO, rec.GAMMACA, rec.GAMMAAL});
  const std::pair<const char*, const model::Species*> species[] = {
      {"Mg", &g.Mg}, {"SiO", &g.SiO}, {"Fe", &g.Fe},   {"Na", &g.Na},
      {"Ca", &g.Ca}, {"Al", &g.Al},   {"AlO", &g.AlO}, {"the third Al species", &g.Al3}};
  std::string which;
  for (const auto& [name, s] : species) {
    if (!(s->tau > model::TAU_APPROACH_NEGATIVE && s->tau <= model::TAU_APPROACH_ONE)) continue;
    char tau[32];
    std::snprintf(tau, sizeof tau, "%.4g", s->tau);
    which += (which.empty() ? "" : ", ") + std::string(name) + " (tau = " + tau + ")";
  }
  if (!which.empty())
    c.warn("RADIUS", "the gas-diffusion approach term is negative for " + which +
                         ", where 20.2245 < tau <= 100: the diffusion-limitation factor is "
                         "meaningless for this radius, temperature and pressure");
}

}  // namespace

InputListing check_input(std::string_view bytes) {
  InputListing listing = list_input(bytes);
  check_values(listing);
  std::stable_sort(listing.warnings.begin(), listing.warnings.end(),
                   [](const InputWarning& a, const InputWarning& b) { return a.line < b.line; });
  return listing;
}

std::vector<InputWarning> value_warnings(const Inputs& inputs) {
  InputListing listing;
  listing.record = inputs.first_reading();
  for (const InputField& f : kInputFields) {
    FieldReading r{&f, f.line, "", "", std::nullopt};
    if (f.member != nullptr && inputs.stored(f)) r.value = inputs.get(f);
    listing.fields.push_back(std::move(r));
  }
  check_values(listing);
  std::stable_sort(listing.warnings.begin(), listing.warnings.end(),
                   [](const InputWarning& a, const InputWarning& b) { return a.line < b.line; });
  return std::move(listing.warnings);
}

}  // namespace dk
