#include "run/value_check.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/decimal_digits.h"
#include "core/error.h"
#include "core/quantity_info.h"
#include "model/gas_diffusion.h"

namespace dk {
namespace {

class ValueChecks {
 public:
  ValueChecks(const RunRecord& rec, std::vector<ValueWarning>& warnings)
      : rec_(rec), warnings_(warnings) {}

  const InputField& field(std::string_view name) const {
    if (const InputField* f = find_input_field(name)) return *f;
    throw InternalFault("no input field " + std::string(name));
  }
  double value(std::string_view name) const { return rec_.*field(name).member; }

  // A warning about the field, naming its value and unit first.
  void warn(std::string_view name, const std::string& message) {
    const InputField& f = field(name);
    std::string text = std::string(name) + " = " + shortest_text(value(name));
    if (const QuantityInfo* q = find_quantity_info(name); q != nullptr && q->unit != "1") {
      text += ' ';
      text += q->unit;
    }
    warnings_.push_back({&f, text + ": " + message});
  }
  bool warned(std::string_view name) const {
    const InputField* f = &field(name);
    return std::any_of(warnings_.begin(), warnings_.end(),
                       [&](const ValueWarning& w) { return w.field == f; });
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
  const RunRecord& rec_;
  std::vector<ValueWarning>& warnings_;
};

}  // namespace

std::vector<ValueWarning> check_values(const RunRecord& record) {
  std::vector<ValueWarning> warnings;
  ValueChecks c(record, warnings);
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

  for (const InputField& f : kInputFields) {
    if (f.member == nullptr || c.warned(f.name)) continue;
    if (!std::isfinite(record.*f.member)) c.warn(f.name, "not a finite number");
  }

  // The approach term, where the state is one the model can evaluate at all.
  for (const char* f : {"RADIUS", "TEMP", "PTOTAL", "MASSGAS", "MASSMG", "MASSSIO", "MASSFE",
                        "MASSNA", "MASSCA", "MASSAL", "MASSALO", "MASSAL3"})
    if (c.warned(f)) return warnings;
  const RunRecord& rec = record;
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
  return warnings;
}

InputListing check_input(std::string_view bytes) {
  InputListing listing = list_input(bytes);
  for (ValueWarning& w : check_values(listing.record)) {
    // On the field's line: the fields are listed in kInputFields order.
    const FieldReading& r = listing.fields[static_cast<std::size_t>(w.field - kInputFields.data())];
    listing.warnings.push_back({r.line, std::string(w.field->name), r.text, std::move(w.message)});
  }
  std::stable_sort(listing.warnings.begin(), listing.warnings.end(),
                   [](const InputWarning& a, const InputWarning& b) { return a.line < b.line; });
  return listing;
}

std::vector<InputWarning> value_warnings(const Inputs& inputs) {
  std::vector<InputWarning> warnings;
  for (ValueWarning& w : check_values(inputs.first_reading()))
    warnings.push_back({w.field->line, std::string(w.field->name), "", std::move(w.message)});
  std::stable_sort(warnings.begin(), warnings.end(),
                   [](const InputWarning& a, const InputWarning& b) { return a.line < b.line; });
  return warnings;
}

}  // namespace dk
