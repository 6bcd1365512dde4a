#include "report/result_report.h"

#include "core/io_failure.h"
#include "report/line_writer.h"
#include "core/output_file.h"

namespace dk {
namespace {

using Rec = RunRecord;
constexpr FieldKind F = FieldKind::F;
constexpr FieldKind E = FieldKind::E;

constexpr ReportLine empty() { return {"", FieldKind::None, 0, 0, false, -1, "", {}}; }
constexpr ReportLine row(std::string_view label, FieldKind k, int w, int d, std::string_view name,
                         Quantity q, int set_scale = -1, bool begins = false) {
  return {label, k, w, d, begins, set_scale, name, q};
}

}  // namespace

const std::array<ReportLine, kReportLines> kReportLayout = {{
    row("Temperature (K) = ", F, 10, 3, "TEMP", &Rec::TEMP, -1, true),
    row("P total (bar)   = ", E, 13, 4, "PTOTAL", &Rec::PTOTAL, 1),
    row("PH2 (bar)       = ", E, 13, 4, "PH2", &Rec::PH2),
    row("radius (cm)     = ", E, 13, 4, "RADIUS", &Rec::RADIUS),
    row("dr/dt (cm/s)    = ", E, 13, 4, "DRDT", &Rec::DRDT, 1, true),
    empty(),
    row("JMg (mol/cm^2 s)   = ", E, 13, 4, "JMG24", &Rec::JMG24),
    row("JSi (mol/cm^2 s)   = ", E, 13, 4, "JSI28", &Rec::JSI28),
    row("JFe (mol/cm^2 s)   = ", E, 13, 4, "JFE54", &Rec::JFE54),
    row("Na (mol/cm^2 s)    = ", E, 13, 4, "JNA", &Rec::JNA),
    row("JCa (mol/cm^2 s)   = ", E, 13, 4, "JCA24", &Rec::JCA24),
    row("JAl (mol/cm^2 s)   = ", E, 13, 4, "JAL24", &Rec::JAL24),
    row("JO  (mol/cm^2 s)   = ", E, 13, 4, "JO", &Rec::JO),
    empty(),
    row("JSi/JMg            = ", F, 8, 4, "JSIJMG", &Rec::JSIJMG, 0),
    row("JFe/JMg            = ", F, 8, 4, "JFEJMG", &Rec::JFEJMG),
    row("JNa/JMg            = ", F, 8, 4, "JNAJMG", &Rec::JNAJMG),
    empty(),
    row("Gamma Mg           = ", E, 13, 4, "GAMMAMG", &Rec::GAMMAMG),
    row("Gamma SiO          = ", E, 13, 4, "GAMMASIO", &Rec::GAMMASIO),
    row("Act coeff FeO      = ", E, 13, 4, "ACTFEO", &Rec::ACTFEO),
    row("Act coeff Na2O     = ", E, 13, 4, "ACTNA2O", &Rec::ACTNA2O),
    row("Act coeff MgO      = ", E, 13, 4, "ACTMGO", &Rec::ACTMGO),
    row("Gamma Ca           = ", E, 13, 4, "GAMMACA", &Rec::GAMMACA),
    row("Gamma Al total     = ", E, 13, 4, "GAMMAAL", &Rec::GAMMAAL),
    empty(),
    row("Total liquid cation flux (mol/cm^2 s)  = ", E, 13, 4, "TOTFLUX", &Rec::TOTFLUX, 1),
    row("Total gas flux (mol/cm^2 s) = ", E, 13, 4, "JGASO2", &Rec::JGASO2),
    empty(),
    row("JMgablate (mol/cm^2 s) = ", E, 13, 4, "JMGABLATE", &Rec::JMGABLATE),
    row("JSiablate (mol/cm^2 s) = ", E, 13, 4, "JSIABLATE", &Rec::JSIABLATE),
    row("JFeablate (mol/cm^2 s) = ", E, 13, 4, "JFEABLATE", &Rec::JFEABLATE),
    row("JNaablate (mol/cm^2 s) = ", E, 13, 4, "JNAABLATE", &Rec::JNAABLATE),
    row("JCaablate (mol/cm^2 s) = ", E, 13, 4, "JCAABLATE", &Rec::JCAABLATE),
    row("JAlablate (mol/cm^2 s) = ", E, 13, 4, "JALABLATE", &Rec::JALABLATE),
    row("JOAblate  (mol/cm^2 s) = ", E, 13, 4, "JOABLATE", &Rec::JOABLATE),
    empty(),
    row("JMg/JMgablate          = ", E, 13, 4, "FRACMG", &Rec::FRACMG),
    row("JMg25/JMgablate        = ", E, 13, 4, "FRACMG25", &Rec::FRACMG25),
    row("JSi/JSiablate          = ", E, 13, 4, "FRACSI", &Rec::FRACSI),
    row("JSi29/JSiablate        = ", E, 13, 4, "FRACSI29", &Rec::FRACSI29),
    row("JFe/JFeablate          = ", E, 13, 4, "FRACFE", &Rec::FRACFE),
    row("JFe56/JFeablate        = ", E, 13, 4, "FRACFE56", &Rec::FRACFE56),
    row("JNa/JNaablate          = ", E, 13, 4, "FRACNA", &Rec::FRACNA),
    row("JCa/JCaablate          = ", E, 13, 4, "FRACCA", &Rec::FRACCA),
    row("JAl/JAlablate          = ", E, 13, 4, "FRACAL", &Rec::FRACAL),
    row("JO/JOablate            = ", E, 13, 4, "FRACO", &Rec::FRACO),
    row("JO18/JOablate          = ", E, 13, 4, "FRACO18", &Rec::FRACO18),
    empty(),
    row("alpha 25Mg/24Mg free   = ", F, 9, 5, "ALPHAFREEMG", &Rec::ALPHAFREEMG, 0),
    row("alpha 25Mg/24Mg actual = ", F, 9, 5, "ALPHAACTMG", &Rec::ALPHAACTMG),
    row("alpha 29Si/28Si free   = ", F, 9, 5, "ALPHAFREESI", &Rec::ALPHAFREESI),
    row("alpha 29Si/28Si actual = ", F, 9, 5, "ALPHAACTSI", &Rec::ALPHAACTSI),
    row("alpha 56Fe/54Fe free   = ", F, 9, 5, "ALPHAFREEFE", &Rec::ALPHAFREEFE),
    row("alpha 56Fe/54Fe actual = ", F, 9, 5, "ALPHAACTFE", &Rec::ALPHAACTFE),
    empty(),
    row("D Mg melt (cm^2/s)     = ", E, 13, 4, "DMELTMG", &Rec::DMELTMG),
    row("Peclet no. Mg          = ", E, 13, 4, "PECLETMG", &Rec::PECLETMG),
    row("D 25Mg melt (cm^2/s)   = ", E, 13, 4, "DMELTMG25", &Rec::DMELTMG25),
    row("Peclet no. 25Mg        = ", E, 13, 4, "PECLETMG25", &Rec::PECLETMG25),
    row("D Si melt (cm^2/s)     = ", E, 13, 4, "DMELTSI", &Rec::DMELTSI),
    row("Peclet no. Si          = ", E, 13, 4, "PECLETSI", &Rec::PECLETSI),
    row("D 29Si melt (cm^2/s)   = ", E, 13, 4, "DMELTSI29", &Rec::DMELTSI29),
    row("Peclet no. 29Si        = ", E, 13, 4, "PECLETSI29", &Rec::PECLETSI29),
    row("D Fe melt (cm^2/s)     = ", E, 13, 4, "DMELTFE", &Rec::DMELTFE),
    row("Peclet no. Fe          = ", E, 13, 4, "PECLETFE", &Rec::PECLETFE),
    row("D 56Fe melt (cm^2/s)   = ", E, 13, 4, "DMELTFE56", &Rec::DMELTFE56),
    row("Peclet no. 56Fe        = ", E, 13, 4, "PECLETFE56", &Rec::PECLETFE56),
    row("D Na melt (cm^2/s)     = ", E, 13, 4, "DMELTNA", &Rec::DMELTNA),
    row("Peclet no. Na          = ", E, 13, 4, "PECLETNA", &Rec::PECLETNA),
    row("D Ca melt (cm^2/s)     = ", E, 13, 4, "DMELTCA", &Rec::DMELTCA),
    row("Peclet no. Ca          = ", E, 13, 4, "PECLETCA", &Rec::PECLETCA),
    row("D Al melt (cm^2/s)     = ", E, 13, 4, "DMELTAL", &Rec::DMELTAL),
    row("Peclet no. Al          = ", E, 13, 4, "PECLETAL", &Rec::PECLETAL),
    row("D O melt (cm^2/s)      = ", E, 13, 4, "DMELTO", &Rec::DMELTO),
    row("Peclet no. O           = ", E, 13, 4, "PECLETO", &Rec::PECLETO),
    row("D 18O melt (cm^2/s)    = ", E, 13, 4, "DMELTO18", &Rec::DMELTO18),
    row("Peclet no. 18O         = ", E, 13, 4, "PECLETO18", &Rec::PECLETO18),
    row("Nusselt no            = ", E, 13, 4, "NUSSELTMULT", &Rec::NUSSELTMULT),
    empty(),
    row("XMgO melt              = ", F, 8, 4, "XMELT_MGO", {&Rec::XMELT, 0}, 0),
    row("XSiO2 melt             = ", F, 8, 4, "XMELT_SIO2", {&Rec::XMELT, 1}),
    row("XFeO melt              = ", F, 8, 4, "XMELT_FEO", {&Rec::XMELT, 2}),
    row("XNa2O melt             = ", F, 8, 4, "XMELT_NA2O", {&Rec::XMELT, 3}),
    row("XCaO melt              = ", F, 8, 4, "XMELT_CAO", {&Rec::XMELT, 4}),
    row("XAl2O3 melt            = ", F, 8, 4, "XMELT_AL2O3", {&Rec::XMELT, 5}),
    row("XO melt relative       = ", F, 8, 4, "XOREL", &Rec::XOREL),
    empty(),
    row("VMgO   (cm^3/mole) = ", F, 8, 4, "VOXIDE_MGO", {&Rec::VOXIDE, 0}),
    row("VSiO2  (cm^3/mole) = ", F, 8, 4, "VOXIDE_SIO2", {&Rec::VOXIDE, 1}),
    row("VFeO   (cm^3/mole) = ", F, 8, 4, "VOXIDE_FEO", {&Rec::VOXIDE, 2}),
    row("VNa2O  (cm^3/mole) = ", F, 8, 4, "VOXIDE_NA2O", {&Rec::VOXIDE, 3}),
    row("VCaO   (cm^3/mole) = ", F, 8, 4, "VOXIDE_CAO", {&Rec::VOXIDE, 4}),
    row("VAl2O3 (cm^3/mole) = ", F, 8, 4, "VOXIDE_AL2O3", {&Rec::VOXIDE, 5}),
    row("Vmelt  (cm^3/mole) = ", F, 8, 4, "VMELT", &Rec::VMELT),
    empty(),
    row("D Mg gas (*m^2/s)  = ", E, 13, 4, "DMGGAS", &Rec::DMGGAS, 1),
    row("D SiO gas (*m^2/s) = ", E, 13, 4, "DSIOGAS", &Rec::DSIOGAS),
    row("D Fe  gas (*m^2/s) = ", E, 13, 4, "DFEGAS", &Rec::DFEGAS),
    row("D Na  gas (*m^2/s) = ", E, 13, 4, "DNAGAS", &Rec::DNAGAS),
    row("D Al gas (*m^2/s)  = ", E, 13, 4, "DALGAS", &Rec::DALGAS),
    row("D AlO gas (*m^2/s) = ", E, 13, 4, "DALOGAS", &Rec::DALOGAS),
}};

std::string result_report(const RunRecord& rec) {
  std::string out;
  out.reserve(3404);
  LineWriter w(out);
  for (const ReportLine& line : kReportLayout) {
    if (line.begins_write) w.begin();
    if (line.set_scale >= 0) w.scale(line.set_scale);
    if (line.kind != FieldKind::None) {
      w.blanks(1);
      w.text(line.label);
      const double x = line.quantity.get(rec);
      if (line.kind == FieldKind::F) w.f(x, line.w, line.d);
      else w.e(x, line.w, line.d);
    }
    w.end_line();
  }
  return out;
}

void write_result_report(const RunRecord& rec) {
  write_file(kReportFileName, kUnitReport, result_report(rec));
}

}  // namespace dk
