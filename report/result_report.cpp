#include "report/result_report.h"

#include "core/io_failure.h"
#include "core/output_file.h"
#include "report/line_writer.h"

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

// A quantity's name is written once per row: the macros make both the name and the member
// (or the array and its index) from it, so the two cannot disagree. The optional last
// arguments are row()'s set_scale and begins.
#define DK_ROW(label, k, w, d, NAME, ...) \
  row(label, k, w, d, #NAME, &Rec::NAME __VA_OPT__(, ) __VA_ARGS__)
#define DK_OXIDE_ROW(label, k, w, d, ARRAY, OXIDE, ...) \
  row(label, k, w, d, #ARRAY "_" #OXIDE, {&Rec::ARRAY, OXIDE} __VA_OPT__(, ) __VA_ARGS__)

// The size is taken from the rows themselves, so a row left out or added does not build.
constexpr auto kRows = std::to_array<ReportLine>({
    DK_ROW("Temperature (K) = ", F, 10, 3, TEMP, -1, true),
    DK_ROW("P total (bar)   = ", E, 13, 4, PTOTAL, 1),
    DK_ROW("PH2 (bar)       = ", E, 13, 4, PH2),
    DK_ROW("radius (cm)     = ", E, 13, 4, RADIUS),
    DK_ROW("dr/dt (cm/s)    = ", E, 13, 4, DRDT, 1, true),
    empty(),
    DK_ROW("JMg (mol/cm^2 s)   = ", E, 13, 4, JMG24),
    DK_ROW("JSi (mol/cm^2 s)   = ", E, 13, 4, JSI28),
    DK_ROW("JFe (mol/cm^2 s)   = ", E, 13, 4, JFE54),
    DK_ROW("Na (mol/cm^2 s)    = ", E, 13, 4, JNA),
    DK_ROW("JCa (mol/cm^2 s)   = ", E, 13, 4, JCA24),
    DK_ROW("JAl (mol/cm^2 s)   = ", E, 13, 4, JAL24),
    DK_ROW("JO  (mol/cm^2 s)   = ", E, 13, 4, JO),
    empty(),
    DK_ROW("JSi/JMg            = ", F, 8, 4, JSIJMG, 0),
    DK_ROW("JFe/JMg            = ", F, 8, 4, JFEJMG),
    DK_ROW("JNa/JMg            = ", F, 8, 4, JNAJMG),
    empty(),
    DK_ROW("Gamma Mg           = ", E, 13, 4, GAMMAMG),
    DK_ROW("Gamma SiO          = ", E, 13, 4, GAMMASIO),
    DK_ROW("Act coeff FeO      = ", E, 13, 4, ACTFEO),
    DK_ROW("Act coeff Na2O     = ", E, 13, 4, ACTNA2O),
    DK_ROW("Act coeff MgO      = ", E, 13, 4, ACTMGO),
    DK_ROW("Gamma Ca           = ", E, 13, 4, GAMMACA),
    DK_ROW("Gamma Al total     = ", E, 13, 4, GAMMAAL),
    empty(),
    DK_ROW("Total liquid cation flux (mol/cm^2 s)  = ", E, 13, 4, TOTFLUX, 1),
    DK_ROW("Total gas flux (mol/cm^2 s) = ", E, 13, 4, JGASO2),
    empty(),
    DK_ROW("JMgablate (mol/cm^2 s) = ", E, 13, 4, JMGABLATE),
    DK_ROW("JSiablate (mol/cm^2 s) = ", E, 13, 4, JSIABLATE),
    DK_ROW("JFeablate (mol/cm^2 s) = ", E, 13, 4, JFEABLATE),
    DK_ROW("JNaablate (mol/cm^2 s) = ", E, 13, 4, JNAABLATE),
    DK_ROW("JCaablate (mol/cm^2 s) = ", E, 13, 4, JCAABLATE),
    DK_ROW("JAlablate (mol/cm^2 s) = ", E, 13, 4, JALABLATE),
    DK_ROW("JOAblate  (mol/cm^2 s) = ", E, 13, 4, JOABLATE),
    empty(),
    DK_ROW("JMg/JMgablate          = ", E, 13, 4, FRACMG),
    DK_ROW("JMg25/JMgablate        = ", E, 13, 4, FRACMG25),
    DK_ROW("JSi/JSiablate          = ", E, 13, 4, FRACSI),
    DK_ROW("JSi29/JSiablate        = ", E, 13, 4, FRACSI29),
    DK_ROW("JFe/JFeablate          = ", E, 13, 4, FRACFE),
    DK_ROW("JFe56/JFeablate        = ", E, 13, 4, FRACFE56),
    DK_ROW("JNa/JNaablate          = ", E, 13, 4, FRACNA),
    DK_ROW("JCa/JCaablate          = ", E, 13, 4, FRACCA),
    DK_ROW("JAl/JAlablate          = ", E, 13, 4, FRACAL),
    DK_ROW("JO/JOablate            = ", E, 13, 4, FRACO),
    DK_ROW("JO18/JOablate          = ", E, 13, 4, FRACO18),
    empty(),
    DK_ROW("alpha 25Mg/24Mg free   = ", F, 9, 5, ALPHAFREEMG, 0),
    DK_ROW("alpha 25Mg/24Mg actual = ", F, 9, 5, ALPHAACTMG),
    DK_ROW("alpha 29Si/28Si free   = ", F, 9, 5, ALPHAFREESI),
    DK_ROW("alpha 29Si/28Si actual = ", F, 9, 5, ALPHAACTSI),
    DK_ROW("alpha 56Fe/54Fe free   = ", F, 9, 5, ALPHAFREEFE),
    DK_ROW("alpha 56Fe/54Fe actual = ", F, 9, 5, ALPHAACTFE),
    empty(),
    DK_ROW("D Mg melt (cm^2/s)     = ", E, 13, 4, DMELTMG),
    DK_ROW("Peclet no. Mg          = ", E, 13, 4, PECLETMG),
    DK_ROW("D 25Mg melt (cm^2/s)   = ", E, 13, 4, DMELTMG25),
    DK_ROW("Peclet no. 25Mg        = ", E, 13, 4, PECLETMG25),
    DK_ROW("D Si melt (cm^2/s)     = ", E, 13, 4, DMELTSI),
    DK_ROW("Peclet no. Si          = ", E, 13, 4, PECLETSI),
    DK_ROW("D 29Si melt (cm^2/s)   = ", E, 13, 4, DMELTSI29),
    DK_ROW("Peclet no. 29Si        = ", E, 13, 4, PECLETSI29),
    DK_ROW("D Fe melt (cm^2/s)     = ", E, 13, 4, DMELTFE),
    DK_ROW("Peclet no. Fe          = ", E, 13, 4, PECLETFE),
    DK_ROW("D 56Fe melt (cm^2/s)   = ", E, 13, 4, DMELTFE56),
    DK_ROW("Peclet no. 56Fe        = ", E, 13, 4, PECLETFE56),
    DK_ROW("D Na melt (cm^2/s)     = ", E, 13, 4, DMELTNA),
    DK_ROW("Peclet no. Na          = ", E, 13, 4, PECLETNA),
    DK_ROW("D Ca melt (cm^2/s)     = ", E, 13, 4, DMELTCA),
    DK_ROW("Peclet no. Ca          = ", E, 13, 4, PECLETCA),
    DK_ROW("D Al melt (cm^2/s)     = ", E, 13, 4, DMELTAL),
    DK_ROW("Peclet no. Al          = ", E, 13, 4, PECLETAL),
    DK_ROW("D O melt (cm^2/s)      = ", E, 13, 4, DMELTO),
    DK_ROW("Peclet no. O           = ", E, 13, 4, PECLETO),
    DK_ROW("D 18O melt (cm^2/s)    = ", E, 13, 4, DMELTO18),
    DK_ROW("Peclet no. 18O         = ", E, 13, 4, PECLETO18),
    DK_ROW("Nusselt no            = ", E, 13, 4, NUSSELTMULT),
    empty(),
    DK_OXIDE_ROW("XMgO melt              = ", F, 8, 4, XMELT, MGO, 0),
    DK_OXIDE_ROW("XSiO2 melt             = ", F, 8, 4, XMELT, SIO2),
    DK_OXIDE_ROW("XFeO melt              = ", F, 8, 4, XMELT, FEO),
    DK_OXIDE_ROW("XNa2O melt             = ", F, 8, 4, XMELT, NA2O),
    DK_OXIDE_ROW("XCaO melt              = ", F, 8, 4, XMELT, CAO),
    DK_OXIDE_ROW("XAl2O3 melt            = ", F, 8, 4, XMELT, AL2O3),
    DK_ROW("XO melt relative       = ", F, 8, 4, XOREL),
    empty(),
    DK_OXIDE_ROW("VMgO   (cm^3/mole) = ", F, 8, 4, VOXIDE, MGO),
    DK_OXIDE_ROW("VSiO2  (cm^3/mole) = ", F, 8, 4, VOXIDE, SIO2),
    DK_OXIDE_ROW("VFeO   (cm^3/mole) = ", F, 8, 4, VOXIDE, FEO),
    DK_OXIDE_ROW("VNa2O  (cm^3/mole) = ", F, 8, 4, VOXIDE, NA2O),
    DK_OXIDE_ROW("VCaO   (cm^3/mole) = ", F, 8, 4, VOXIDE, CAO),
    DK_OXIDE_ROW("VAl2O3 (cm^3/mole) = ", F, 8, 4, VOXIDE, AL2O3),
    DK_ROW("Vmelt  (cm^3/mole) = ", F, 8, 4, VMELT),
    empty(),
    DK_ROW("D Mg gas (*m^2/s)  = ", E, 13, 4, DMGGAS, 1),
    DK_ROW("D SiO gas (*m^2/s) = ", E, 13, 4, DSIOGAS),
    DK_ROW("D Fe  gas (*m^2/s) = ", E, 13, 4, DFEGAS),
    DK_ROW("D Na  gas (*m^2/s) = ", E, 13, 4, DNAGAS),
    DK_ROW("D Al gas (*m^2/s)  = ", E, 13, 4, DALGAS),
    DK_ROW("D AlO gas (*m^2/s) = ", E, 13, 4, DALOGAS),
});

#undef DK_ROW
#undef DK_OXIDE_ROW

static_assert(kRows.size() == kReportLines);

}  // namespace

const std::array<ReportLine, kReportLines> kReportLayout = kRows;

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
      if (line.kind == FieldKind::F)
        w.f(x, line.w, line.d);
      else
        w.e(x, line.w, line.d);
    }
    w.end_line();
  }
  return out;
}

void write_result_report(const RunRecord& rec, ResultFiles& files) {
  files.write(kReportFileName, kUnitReport, result_report(rec));
}

}  // namespace dk
