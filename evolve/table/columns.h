// The trajectory's columns: the one table that names them, gives their units and meanings
// (--columns prints it) and orders the values of a row. Code finds a column by its name at
// compile time, so that the table alone says where each value goes.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace dk::evolve {

struct ColumnInfo {
  std::string_view name, unit, meaning;
};
inline constexpr int kColumnCount = 48;
inline constexpr std::array<ColumnInfo, kColumnCount> kColumns = {{
    {"TIME", "s", "time since the start"},
    {"TEMP", "K", "temperature of melt and gas"},
    {"PTOTAL", "bar", "total gas pressure"},
    {"PH2", "bar", "hydrogen partial pressure"},
    {"RADIUS", "cm", "radius of the sphere, (3 V/(4 PI))^(1/3) with V = sum N_i V_i(TEMP)"},
    {"SHRINKRATE", "cm/s", "-dr/dt of the trajectory, from dV/dt (composition and temperature)"},
    {"DRDT", "cm/s", "the model's shrink rate, VMELT times the total flux"},
    {"MASS", "g", "mass of the melt, sum N_i times the oxide molar mass"},
    {"N_MGO", "mol", "MgO in the sphere"},
    {"N_SIO2", "mol", "SiO2 in the sphere"},
    {"N_FEO", "mol", "FeO in the sphere"},
    {"N_NA2O", "mol", "Na2O in the sphere"},
    {"N_CAO", "mol", "CaO in the sphere"},
    {"N_AL2O3", "mol", "Al2O3 in the sphere"},
    {"WTMGO", "wt%", "MgO of the melt"},
    {"WTSIO2", "wt%", "SiO2 of the melt"},
    {"WTFEO", "wt%", "FeO of the melt"},
    {"WTNA2O", "wt%", "Na2O of the melt"},
    {"WTCAO", "wt%", "CaO of the melt"},
    {"WTAL2O3", "wt%", "Al2O3 of the melt"},
    {"F_MG", "1", "fraction of the start's Mg remaining (nan when it held none)"},
    {"F_SI", "1", "fraction of the start's Si remaining"},
    {"F_FE", "1", "fraction of the start's Fe remaining"},
    {"F_NA", "1", "fraction of the start's Na remaining"},
    {"F_CA", "1", "fraction of the start's Ca remaining"},
    {"F_AL", "1", "fraction of the start's Al remaining"},
    {"F_O", "1", "fraction of the start's O remaining (all six oxides)"},
    {"D25MG", "permil",
     "delta 25Mg/24Mg of the melt relative to its start (or --delta0's reference)"},
    {"D29SI", "permil", "delta 29Si/28Si of the melt, relative as D25MG"},
    {"D56FE", "permil", "delta 56Fe/54Fe of the melt, relative as D25MG"},
    {"D18O", "permil", "delta 18O/16O of the melt, relative as D25MG"},
    {"D26MG", "permil", "delta 26Mg/24Mg from D25MG by the kinetic mass law, beta 0.5110"},
    {"D30SI", "permil", "delta 30Si/28Si from D29SI by the kinetic mass law (SiO), beta 0.5061"},
    {"ALPHAACTMG", "1", "the model's actual 25Mg/24Mg fractionation factor of the loss"},
    {"ALPHAACTSI", "1", "the model's actual 29Si/28Si fractionation factor"},
    {"ALPHAACTFE", "1", "the model's actual 56Fe/54Fe fractionation factor"},
    {"ALPHAACTO", "1", "the model's estimated 18O/16O fractionation factor"},
    {"JMG", "mol/(cm^2 s)", "Mg flux of the model's last evaluation"},
    {"JSI", "mol/(cm^2 s)", "SiO flux"},
    {"JFE", "mol/(cm^2 s)", "Fe flux"},
    {"JNA", "mol/(cm^2 s)", "Na flux"},
    {"JCA", "mol/(cm^2 s)", "Ca flux"},
    {"JAL", "mol/(cm^2 s)", "flux of the three Al-bearing species together"},
    {"FACTORMG24", "1", "diffusion-limitation factor of 24Mg"},
    {"FACTORSI28", "1", "diffusion-limitation factor of 28SiO"},
    {"FACTORFE54", "1", "diffusion-limitation factor of 54Fe"},
    {"PECLETMG", "1", "Peclet number of Mg in the melt (well mixed while it is small)"},
    {"PECLETSI", "1", "Peclet number of Si in the melt"},
}};

// The columns of a zoned melt (--melt diffusion) after those: the surface's composition
// and δ, and the products beta Pe that decide whether the melt stays well mixed (beta =
// J/JABLATE, the model's FRAC*, and Pe = DRDT R/D, its PECLET*, at the surface).
inline constexpr int kSurfaceColumnCount = 17;
inline constexpr std::array<ColumnInfo, kSurfaceColumnCount> kSurfaceColumns = {{
    {"WTMGO_SURFACE", "wt%", "MgO at the surface (--melt diffusion)"},
    {"WTSIO2_SURFACE", "wt%", "SiO2 at the surface"},
    {"WTFEO_SURFACE", "wt%", "FeO at the surface"},
    {"WTNA2O_SURFACE", "wt%", "Na2O at the surface"},
    {"WTCAO_SURFACE", "wt%", "CaO at the surface"},
    {"WTAL2O3_SURFACE", "wt%", "Al2O3 at the surface"},
    {"D25MG_SURFACE", "permil", "delta 25Mg/24Mg at the surface, relative as D25MG"},
    {"D29SI_SURFACE", "permil", "delta 29Si/28Si at the surface"},
    {"D56FE_SURFACE", "permil", "delta 56Fe/54Fe at the surface"},
    {"D18O_SURFACE", "permil", "delta 18O/16O at the surface"},
    {"BPE_MG", "1", "beta Pe of Mg at the surface, FRACMG PECLETMG (well mixed below 0.1)"},
    {"BPE_SI", "1", "beta Pe of Si, FRACSI PECLETSI"},
    {"BPE_FE", "1", "beta Pe of Fe, FRACFE PECLETFE"},
    {"BPE_NA", "1", "beta Pe of Na, FRACNA PECLETNA"},
    {"BPE_CA", "1", "beta Pe of Ca, FRACCA PECLETCA"},
    {"BPE_AL", "1", "beta Pe of Al, FRACAL PECLETAL"},
    {"BPE_O", "1", "beta Pe of O, FRACO PECLETO"},
}};
// A row holds every column; a well-mixed melt's table is the first kColumnCount of them
// (its surface columns NaN).
inline constexpr int kAllColumnCount = kColumnCount + kSurfaceColumnCount;
using Row = std::array<double, kAllColumnCount>;

// The name of column c of a row (0 .. kAllColumnCount-1).
constexpr const ColumnInfo& column_info(int c) {
  return c < kColumnCount ? kColumns[c] : kSurfaceColumns[c - kColumnCount];
}

// Each name once, so that a name finds one column.
consteval bool names_are_unique() {
  for (int i = 0; i < kAllColumnCount; ++i)
    for (int j = i + 1; j < kAllColumnCount; ++j)
      if (column_info(i).name == column_info(j).name) return false;
  return true;
}
static_assert(names_are_unique());

// The index of the column `name`; a name the table lacks does not compile.
consteval int column_index(std::string_view name) {
  for (int i = 0; i < kAllColumnCount; ++i)
    if (column_info(i).name == name) return i;
  throw "no column of that name";
}

// The header line and the row as the program writes them: comma separated, each value the
// shortest text that reads back to the same double, a line feed at the end.
// `columns`: kColumnCount for a well-mixed melt, kAllColumnCount for a zoned one.
std::string header_line(int columns = kColumnCount);
void append_row(std::string& out, const Row& row, int columns = kColumnCount);
// n values as a line of the table: each the shortest text that reads back to it.
void append_line(std::string& out, const double* values, std::size_t n);

}  // namespace dk::evolve
