#include "isotopes/evaluation.h"

#include "model/shrinko2.h"

namespace dk {

void evaluate_model(RunRecord& rec, Console* console, TotalInto total) {
  const ShrinkInputs in{rec.RADIUS,  rec.WTMGO,   rec.WTSIO2,  rec.WTFEO,    rec.WTNA2O,
                        rec.WTCAO,   rec.WTAL2O3, rec.TEMP,    rec.PTOTAL,   rec.PH2,
                        rec.MASSGAS, rec.GAMMAMG, rec.GAMMASIO, rec.GAMMACA, rec.GAMMAAL,
                        rec.ACTMGO,  rec.ALPHAMG, rec.ALPHASI, rec.MULTCA,   rec.MULTAL,
                        rec.MULTALO, rec.MULTAL3, rec.MASSMG,  rec.MASSSIO,  rec.MASSFE,
                        rec.MASSNA,  rec.MASSCA,  rec.MASSAL,  rec.MASSALO,  rec.MASSAL3};
  ShrinkOutputs out;
  SHRINKO2(in, out, console);

  rec.ACTFEO = out.ACTFEO;
  rec.ACTNA2O = out.ACTNA2O;
  rec.JMG = out.JMG;
  rec.JSI = out.JSI;
  rec.JFE = out.JFE;
  rec.JNA = out.JNA;
  rec.JCA = out.JCA;
  rec.JAL = out.JAL;
  (total == TotalInto::TOTFLUX ? rec.TOTFLUX : rec.JTOTAL) = out.JTOTAL;
  rec.XMELT = out.XMELT;
  rec.VOXIDE = out.VOXIDE;
  rec.VMELT = out.VMELT;
  rec.DMGGAS = out.DMGGAS;
  rec.DSIOGAS = out.DSIOGAS;
  rec.DFEGAS = out.DFEGAS;
  rec.DNAGAS = out.DNAGAS;
  rec.DCAGAS = out.DCAGAS;
  rec.DALGAS = out.DALGAS;
  rec.DALOGAS = out.DALOGAS;
  rec.DAL3GAS = out.DAL3GAS;
  rec.DRDT = out.DRDT;
  rec.FACTORMG = out.FACTORMG;
  rec.FACTORSIO = out.FACTORSIO;
  rec.FACTORFE = out.FACTORFE;
  rec.FACTORNA = out.FACTORNA;
  rec.PO2 = out.PO2;
}

}  // namespace dk
