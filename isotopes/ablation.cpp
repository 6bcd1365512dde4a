#include "isotopes/ablation.h"

#include <cmath>

#include "core/constants.h"

namespace dk {

void ablation_quantities(RunRecord& r) {
  const OxideArray& X = r.XMELT;
  r.JMGABLATE = (r.DRDT * X[0]) / r.VMELT;
  r.JSIABLATE = (r.DRDT * X[1]) / r.VMELT;
  r.JFEABLATE = (r.DRDT * X[2]) / r.VMELT;
  r.JCAABLATE = (r.DRDT * X[4]) / r.VMELT;
  r.JNAABLATE = ((r.DRDT * 2) * X[3]) / r.VMELT;
  r.JALABLATE = ((r.DRDT * 2) * X[5]) / r.VMELT;
  r.JOABLATE = (r.XOREL * r.DRDT) / r.VMELT;

  r.JSIJMG = r.JSI28 / r.JMG24;
  r.JFEJMG = r.JFE54 / r.JMG24;
  r.JNAJMG = r.JNA / r.JMG24;

  r.FRACMG = r.JMG24 / r.JMGABLATE;
  r.FRACSI = r.JSI28 / r.JSIABLATE;
  r.FRACFE = r.JFE54 / r.JFEABLATE;
  r.FRACNA = r.JNA / r.JNAABLATE;
  r.FRACCA = r.JCA24 / r.JCAABLATE;
  r.FRACAL = r.JAL24 / r.JALABLATE;
  r.FRACO = r.JO / r.JOABLATE;
  r.FRACMG25 = r.FRACMG * r.ALPHAACTMG;
  r.FRACSI29 = r.FRACSI * r.ALPHAACTSI;
  r.FRACFE56 = r.FRACFE * r.ALPHAACTFE;
  r.FRACO18 = r.FRACO * r.ALPHAACTO;

  const double E = std::exp(-300000.0 / (R * r.TEMP));
  r.DMELTMG = (r.NUSSELTMULT * 826.0) * E;
  r.DMELTSI = (r.NUSSELTMULT * 344.5) * E;
  r.DMELTFE = r.DMELTCA = r.DMELTMG;
  r.DMELTNA = r.DMELTAL = r.DMELTO = r.DMELTSI;
  r.DMELTMG25 = std::pow(kMassRatioMg, r.BETAMG) * r.DMELTMG;
  r.DMELTSI29 = std::pow(kMassRatioSi, r.BETASI) * r.DMELTSI;
  r.DMELTFE56 = std::pow(kMassRatioFe, r.BETAFE) * r.DMELTMG;
  r.DMELTO18 = std::pow(kMassRatioO, r.BETAO) * r.DMELTSI;

  const double vr = r.DRDT * r.RADIUS;
  r.PECLETMG = vr / r.DMELTMG;
  r.PECLETMG25 = vr / r.DMELTMG25;
  r.PECLETSI = vr / r.DMELTSI;
  r.PECLETSI29 = vr / r.DMELTSI29;
  r.PECLETFE = vr / r.DMELTFE;
  r.PECLETFE56 = vr / r.DMELTFE56;
  r.PECLETNA = vr / r.DMELTNA;
  r.PECLETCA = vr / r.DMELTCA;
  r.PECLETAL = vr / r.DMELTAL;
  r.PECLETO = vr / r.DMELTO;
  r.PECLETO18 = vr / r.DMELTO18;
}

}  // namespace dk
