// The run record: every named quantity of one run, each an IEEE double under the one
// upper-case name it has everywhere in the program. One instance lives from the start of
// the run to its exit; every section reads and writes it, none keeps state of its own.
//
// Units: temperature K, pressures bar, radius cm, molar masses g/mol, fluxes
// mol/(cm^2 s), gas diffusivities m^2/s, melt diffusivities cm^2/s, molar volumes
// cm^3/mol, the shrink rate cm/s. Six-element arrays are indexed by oxide in the order
// MgO, SiO2, FeO, Na2O, CaO, Al2O3 (index 0 to 5 here; core/oxides.h).
#pragma once

#include "core/oxides.h"

namespace dk {

struct RunRecord {
  // Input fields, in file order (fields 26 and 36 are read and discarded).
  double RADIUS = 0;       //  1 cm, radius of the melt sphere
  double WTMGO = 0;        //  2 wt%
  double WTSIO2 = 0;       //  3 wt%
  double WTFEO = 0;        //  4 wt%
  double WTNA2O = 0;       //  5 wt%
  double WTCAO = 0;        //  6 wt%
  double WTAL2O3 = 0;      //  7 wt%
  double TEMP = 0;         //  8 K
  double PTOTAL = 0;       //  9 bar
  double PH2 = 0;          // 10 bar
  double GAMMAMG = 0;      // 11 evaporation coefficient of Mg
  double GAMMASIO = 0;     // 12 of SiO
  double GAMMACA = 0;      // 13 of Ca
  double GAMMAAL = 0;      // 14 of the three Al-bearing species
  double ACTMGO = 0;       // 15 activity coefficient of MgO
  double ALPHAMG = 0;      // 16 free 25Mg/24Mg factor, also the model's MULTMG
  double ALPHASI = 0;      // 17 free 29Si/28Si factor, also the model's MULTSI
  double ALPHAFE = 0;      // 18 free 56Fe/54Fe factor
  double MULTCA = 0;       // 19 multiplier of the Ca reference rate
  double MULTAL = 0;       // 20 of the Al reference rate
  double MULTALO = 0;      // 21 of the AlO reference rate
  double MULTAL3 = 0;      // 22 of the third Al species' reference rate
  double BETAMG = 0;       // 23 exponent of the 24Mg/25Mg mass ratio (melt diffusivity)
  double BETASI = 0;       // 24 exponent of the 28Si/29Si mass ratio
  double BETAFE = 0;       // 25 exponent of the 54Fe/56Fe mass ratio
  double MASSMG = 0;       // 27 g/mol, evaporating Mg species
  double MASSSIO = 0;      // 28 g/mol, SiO
  double MASSFE = 0;       // 29 g/mol, Fe
  double MASSNA = 0;       // 30 g/mol, Na
  double MASSCA = 0;       // 31 g/mol, Ca
  double MASSAL = 0;       // 32 g/mol, Al
  double MASSALO = 0;      // 33 g/mol, AlO
  double MASSAL3 = 0;      // 34 g/mol, third Al-bearing species
  double MASSGAS = 0;      // 35 g/mol, ambient gas molecule
  double NUSSELTMULT = 0;  // 37 factor on the melt diffusivities

  // Copies taken before the first evaluation, never refreshed by the second reading.
  double ALPHAFREEMG = 0, ALPHAFREESI = 0, ALPHAFREEFE = 0;
  double ALPHAFREEO = 0;  // the constant 0.98
  double BETAO = 0;       // BETASI as the first reading left it

  // Outputs of the evaporation model; after a run, those of the last (56Fe) evaluation.
  double ACTFEO = 0, ACTNA2O = 0;
  double JMG = 0, JSI = 0, JFE = 0, JNA = 0, JCA = 0, JAL = 0;
  double JTOTAL = 0;
  OxideArray XMELT{};
  OxideArray VOXIDE{};
  double VMELT = 0;
  double DMGGAS = 0, DSIOGAS = 0, DFEGAS = 0, DNAGAS = 0;
  double DCAGAS = 0, DALGAS = 0, DALOGAS = 0, DAL3GAS = 0;
  double DRDT = 0;
  double FACTORMG = 0, FACTORSIO = 0, FACTORFE = 0, FACTORNA = 0;
  double PO2 = 0;

  // Isotope sections.
  double TOTFLUX = 0;  // JTOTAL of evaluation 24Mg, then of evaluation 54Fe
  double JMG24 = 0, JCA24 = 0, JAL24 = 0;
  double JSI28 = 0;
  double JFE54 = 0, JFE56 = 0;
  double FACTORMG24 = 0, FACTORSI28 = 0, FACTORFE54 = 0;
  double FACTORMG25 = 0, FACTORSI29 = 0, FACTORFE56 = 0;
  double DMGGAS24 = 0, DSIOGAS28 = 0, DFEGAS54 = 0;
  double DRATIOSI = 0;
  double ALPHAEQMG = 0, ALPHAEQSI = 0, ALPHAEQFE = 0;
  double ALPHACONDMG = 0, ALPHACONDSI = 0, ALPHACONDFE = 0;
  double ALPHAACTMG = 0, ALPHAACTSI = 0, ALPHAACTFE = 0;

  // Oxygen estimate.
  double JO = 0, JGASO2 = 0, XOREL = 0, ALPHAACTO = 0;

  // Diffusion-model quantities.
  double JMGABLATE = 0, JSIABLATE = 0, JFEABLATE = 0, JNAABLATE = 0;
  double JCAABLATE = 0, JALABLATE = 0, JOABLATE = 0;
  double JSIJMG = 0, JFEJMG = 0, JNAJMG = 0;
  double FRACMG = 0, FRACMG25 = 0, FRACSI = 0, FRACSI29 = 0, FRACFE = 0, FRACFE56 = 0;
  double FRACNA = 0, FRACCA = 0, FRACAL = 0, FRACO = 0, FRACO18 = 0;
  double DMELTMG = 0, DMELTMG25 = 0, DMELTSI = 0, DMELTSI29 = 0, DMELTFE = 0, DMELTFE56 = 0;
  double DMELTNA = 0, DMELTCA = 0, DMELTAL = 0, DMELTO = 0, DMELTO18 = 0;
  double PECLETMG = 0, PECLETMG25 = 0, PECLETSI = 0, PECLETSI29 = 0, PECLETFE = 0;
  double PECLETFE56 = 0, PECLETNA = 0, PECLETCA = 0, PECLETAL = 0, PECLETO = 0;
  double PECLETO18 = 0;
};

}  // namespace dk
