#include "run/compute.h"

#include "isotopes/ablation.h"
#include "isotopes/fractionation.h"
#include "isotopes/oxygen.h"
#include "model/model_memo.h"

namespace dk {

bool compute_run(RunRecord& rec, Console* console, SecondReading& second) {
  prepare_isotopes(rec);
  // The six model calls differ only in some masses and rate multipliers: without a console,
  // what they compute alike is computed once.
  ModelMemo memo;
  ModelMemo* shared = console ? nullptr : &memo;
  fractionate(rec, kMagnesium, console, shared);
  if (!second.reread(rec)) return false;
  fractionate(rec, kSilicon, console, shared);
  fractionate(rec, kIron, console, shared);
  scale_iron_flux(rec);
  estimate_oxygen(rec, console);
  ablation_quantities(rec);
  return true;
}

}  // namespace dk
