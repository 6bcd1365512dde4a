#include "isotopes/oxygen.h"

namespace dk {

double actual_alpha_oxygen(double FACTORSI28, double FACTORMG24, double DRATIOSI,
                           double ALPHAFREEO) {
  const double f = (FACTORSI28 + FACTORMG24) * 0.5;
  const double S = 1 - f;
  const double u = ALPHAFREEO - 1;
  const double v = DRATIOSI - 1;
  const double w = (1 - S) * u;
  return v * S + (1 + w);
}

void estimate_oxygen(RunRecord& r, Console* console) {
  const OxideArray& X = r.XMELT;
  r.JO = 2 * r.JSI28 + r.JMG24 + r.JCA24 + r.JAL24 + r.JFE56 + 0.5 * r.JNA;
  r.JGASO2 =
      1.5 * r.JSI28 + 1.5 * r.JMG24 + 1.5 * r.JCA24 + 1.75 * r.JAL + 1.5 * r.JFE56 + 1.25 * r.JNA;
  r.XOREL = 0.6666666666666666 * X[1] + 0.5 * X[0] + 0.5 * X[4] + 0.6 * X[5] + 0.5 * X[2] +
            0.3333333333333333 * X[3];
  r.ALPHAACTO = actual_alpha_oxygen(r.FACTORSI28, r.FACTORMG24, r.DRATIOSI, r.ALPHAFREEO);

  if (!console) return;
  console->line({"+----------------------------------------------------+"});
  console->line({"Estimating oxygen parameters"});
  console->line({"Total gas flux = ", r.JGASO2, "mol/(cm^2 s) if O as O2"});
  console->line({" "});
  console->line({"Free evaporation alpha 18/16 = ", r.ALPHAFREEO});
  console->line({"Actual alpha 18/16 corr = ", r.ALPHAACTO});
}

}  // namespace dk
