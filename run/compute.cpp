#include "run/compute.h"

#include "isotopes/ablation.h"
#include "isotopes/fractionation.h"
#include "isotopes/oxygen.h"

namespace dk {

bool compute_run(RunRecord& rec, Console* console, SecondReading& second) {
  prepare_isotopes(rec);
  fractionate(rec, kMagnesium, console);
  if (!second.reread(rec)) return false;
  fractionate(rec, kSilicon, console);
  fractionate(rec, kIron, console);
  scale_iron_flux(rec);
  estimate_oxygen(rec, console);
  ablation_quantities(rec);
  return true;
}

}  // namespace dk
