// A row of the table: each value put in the column that the column table names for it.
#include "evolve/table/table_row.h"

#include <cmath>

#include "model/constants.h"

namespace dk::evolve {
namespace {

// The columns of the oxides, elements and isotopes, in the state's orders.
constexpr std::array<int, kOxides> kMolesColumns = {column_index("N_MGO"), column_index("N_SIO2"),
                                                    column_index("N_FEO"), column_index("N_NA2O"),
                                                    column_index("N_CAO"), column_index("N_AL2O3")};
constexpr std::array<int, kElementCount> kFractionColumns = {
    column_index("F_MG"), column_index("F_SI"), column_index("F_FE"), column_index("F_NA"),
    column_index("F_CA"), column_index("F_AL"), column_index("F_O")};
constexpr std::array<int, kDeltaCount> kDeltaColumns = {
    column_index("D25MG"), column_index("D29SI"), column_index("D56FE"),
    column_index("D18O"),  column_index("D26MG"), column_index("D30SI")};
constexpr std::array<int, kOxides> kFluxColumns = {column_index("JMG"), column_index("JSI"),
                                                   column_index("JFE"), column_index("JNA"),
                                                   column_index("JCA"), column_index("JAL")};

}  // namespace

Row make_row(double t, const double* y, const StateRates& s, const DropletSystem& system) {
  const RunRecord& r = s.rec;
  Row row;
  row.fill(kNaN);  // the surface columns of a zoned melt
  row[column_index("TIME")] = t;
  row[column_index("TEMP")] = r.TEMP;
  row[column_index("PTOTAL")] = r.PTOTAL;
  row[column_index("PH2")] = r.PH2;
  row[column_index("RADIUS")] = r.RADIUS;
  row[column_index("SHRINKRATE")] = -s.dVdt / s.area;
  row[column_index("DRDT")] = r.DRDT;
  double M = 0.0;
  for (int i = 0; i < kOxides; ++i) M += s.N[i] * model::MOLWT[i];
  row[column_index("MASS")] = M;
  for (int i = 0; i < kOxides; ++i) row[kMolesColumns[i]] = s.N[i];
  const OxideArray wt = {r.WTMGO, r.WTSIO2, r.WTFEO, r.WTNA2O, r.WTCAO, r.WTAL2O3};
  for (int i = 0; i < kOxides; ++i) row[kWeightColumns[i]] = wt[i];
  for (int e = 0; e < kElementCount; ++e)
    row[kFractionColumns[e]] = system.fraction(static_cast<Element>(e), y);
  for (int k = 0; k < kDeltaCount; ++k)
    row[kDeltaColumns[k]] = system.delta(static_cast<Delta>(k), y);
  row[column_index("ALPHAACTMG")] = r.ALPHAACTMG;
  row[column_index("ALPHAACTSI")] = r.ALPHAACTSI;
  row[column_index("ALPHAACTFE")] = r.ALPHAACTFE;
  row[column_index("ALPHAACTO")] = r.ALPHAACTO;
  const OxideArray J = {r.JMG, r.JSI, r.JFE, r.JNA, r.JCA, r.JAL};
  for (int i = 0; i < kOxides; ++i) row[kFluxColumns[i]] = J[i];
  row[column_index("FACTORMG24")] = r.FACTORMG24;
  row[column_index("FACTORSI28")] = r.FACTORSI28;
  row[column_index("FACTORFE54")] = r.FACTORFE54;
  row[column_index("PECLETMG")] = r.PECLETMG;
  row[column_index("PECLETSI")] = r.PECLETSI;
  return row;
}

}  // namespace dk::evolve
