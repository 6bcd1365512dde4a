#include "report/ablate_files.h"

#include "core/io_failure.h"
#include "core/output_file.h"
#include "report/line_writer.h"

namespace dk {

using Rec = RunRecord;

const std::array<AblateFile, kAblateFileCount> kAblateFiles = {{
    {"ablateinputMg.dat", 250, &Rec::DMELTMG, &Rec::FRACMG, -1},
    {"ablateinputMg25.dat", 300, &Rec::DMELTMG25, &Rec::FRACMG25, 0},
    {"ablateinputSi.dat", 350, &Rec::DMELTSI, &Rec::FRACSI, 0},
    {"ablateinputSi29.dat", 400, &Rec::DMELTSI29, &Rec::FRACSI29, 2},
    {"ablateinputFe.dat", 405, &Rec::DMELTFE, &Rec::FRACFE, 0},
    {"ablateinputFe56.dat", 406, &Rec::DMELTFE56, &Rec::FRACFE56, 4},
    {"ablateinputNa.dat", 407, &Rec::DMELTNA, &Rec::FRACNA, 0},
    {"ablateinputCa.dat", 450, &Rec::DMELTCA, &Rec::FRACCA, 0},
    {"ablateinputAl.dat", 500, &Rec::DMELTAL, &Rec::FRACAL, 0},
    {"ablateinputO.dat", 650, &Rec::DMELTO, &Rec::FRACO, 0},
    {"ablateinputO18.dat", 700, &Rec::DMELTO18, &Rec::FRACO18, 9},
}};

AblateCommon ablate_common(const RunRecord& r) {
  AblateCommon c;
  c.FINISHSEC = (r.RADIUS * 0.01) / r.DRDT;
  c.FINISHMIN = c.FINISHSEC / 60;
  c.DTAUMG = ((c.FINISHSEC * r.DMELTMG) / (r.RADIUS * r.RADIUS)) / 500000;
  c.ABLATIONRATE = -r.DRDT;
  c.REPORTINTERVAL = 500;
  return c;
}

std::array<double, kAblateFileCount> ablate_time_steps(const RunRecord& r, const AblateCommon& c) {
  std::array<double, kAblateFileCount> step{};
  for (int k = 0; k < kAblateFileCount; ++k) {
    const AblateFile& f = kAblateFiles[k];
    if (f.parent < 0) {
      step[k] = c.DTAUMG;
    } else {
      const AblateFile& p = kAblateFiles[f.parent];
      step[k] = step[f.parent] * r.*f.diffusivity / r.*p.diffusivity;
    }
  }
  return step;
}

std::string ablate_file(const RunRecord& r, const AblateCommon& c, const AblateFile& file,
                        double time_step) {
  std::string out;
  out.reserve(311);
  LineWriter w(out);
  w.begin();
  w.scale(1);
  for (const double x : {c.FINISHMIN, r.*file.diffusivity, r.RADIUS, c.ABLATIONRATE,
                         r.*file.fractionation, time_step}) {
    w.blanks(1);
    w.e(x, 13, 5);
    w.end_line();
  }
  w.blanks(1);
  w.i(c.REPORTINTERVAL, 6);
  w.end_line();
  w.blanks(2);
  w.end_line();
  for (const char* legend :
       {"Above inputs are:", "  finish time in minutes", "  diffusion coeff in cm^2/sec",
        "  initial radius in cm", "  ablation rate in cm/s", "  surface fractionation J/Jablate",
        "  dimensionless time step ", "  report interval"}) {
    w.blanks(1);
    w.text(legend);
    w.end_line();
  }
  w.blanks(2);
  w.end();
  return out;
}

void write_ablate_files(const RunRecord& rec, ResultFiles& files) {
  const AblateCommon common = ablate_common(rec);
  const std::array<double, kAblateFileCount> steps = ablate_time_steps(rec, common);
  for (int k = 0; k < kAblateFileCount; ++k)
    files.write(kAblateFiles[k].name, kUnitAblate,
                ablate_file(rec, common, kAblateFiles[k], steps[k]));
}

}  // namespace dk
