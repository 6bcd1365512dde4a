// The eleven ablateinput*.dat files for the diffusion-ablation model, 17 lines and 311
// bytes each, written one after the other on unit 13.
//
// Common quantities, in this order:
//   FINISHSEC    = (RADIUS * 0.01) / DRDT        s, time for the radius to change by 1%
//   FINISHMIN    = FINISHSEC / 60
//   DTAUMG       = ((FINISHSEC * DMELTMG) / (RADIUS * RADIUS)) / 500000
//   ABLATIONRATE = -DRDT                         cm/s
//   REPORTINTERVAL = 500
// Each other file's time step is chained from its parent's, (step * D) / D_parent, which
// fixes the last bits: Mg25, Si, Na, Ca, Al and O from Mg; Si29 from Si; Fe56 from Fe
// (itself from Mg); O18 from O.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "core/output_file.h"
#include "core/run_record.h"

namespace dk {

struct AblateFile {
  const char* name;
  int layout;                        // the file's layout number (all layouts are alike)
  double RunRecord::*diffusivity;    // line 2, cm^2/s
  double RunRecord::*fractionation;  // line 5, J/Jablate
  int parent;                        // index of the row whose time step this one chains
                                     // from; -1 for the Mg file, whose step is DTAUMG
};

inline constexpr int kAblateFileCount = 11;
extern const std::array<AblateFile, kAblateFileCount> kAblateFiles;

struct AblateCommon {
  double FINISHSEC, FINISHMIN, DTAUMG, ABLATIONRATE;
  int REPORTINTERVAL;
};

AblateCommon ablate_common(const RunRecord& rec);

// The dimensionless time steps of the eleven files, in table order.
std::array<double, kAblateFileCount> ablate_time_steps(const RunRecord& rec,
                                                       const AblateCommon& common);

// The bytes of one file.
std::string ablate_file(const RunRecord& rec, const AblateCommon& common, const AblateFile& file,
                        double time_step);

// Writes the eleven files in order into the run's set of result files, each closed before
// the next is opened.
void write_ablate_files(const RunRecord& rec, ResultFiles& files);

}  // namespace dk
