// The seven values of a diffusion-ablation input (an ablateinput*.dat file, or the same
// fields given by name), read and checked: what the sphere model needs of one tracer.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace dk::ablate {

struct AblateFile {
  double finish_minutes = 0;         // line 1: the time to run, min
  double diffusivity = 0;            // line 2: D of the tracer in the melt, cm^2/s
  double radius = 0;                 // line 3: R0, cm
  double ablation_rate = 0;          // line 4: dR/dt, cm/s (negative: the surface recedes)
  double beta = 0;                   // line 5: surface fractionation J/Jablate
  double time_step = 0;              // line 6: dimensionless step D dt / R0^2
  std::int64_t report_interval = 0;  // line 7: steps between rows

  // v = -dR/dt > 0, cm/s.
  double recession_speed() const { return -ablation_rate; }
  // The finish time, s.
  double finish_seconds() const { return finish_minutes * 60; }
  // R0 v / D: the start's Peclet number.
  double start_peclet() const { return radius * recession_speed() / diffusivity; }
  // The time between rows, s: report_interval steps of time_step in D t / R0^2.
  double row_interval() const;
};

// The fields by line: their names (as Python's ablate() takes them) and the legend.
struct AblateField {
  int line;
  std::string_view name, legend;
};
inline constexpr std::array<AblateField, 7> kAblateFields = {{
    {1, "FINISHMIN", "finish time in minutes"},
    {2, "D", "diffusion coeff in cm^2/sec"},
    {3, "RADIUS", "initial radius in cm"},
    {4, "ABLATIONRATE", "ablation rate in cm/s"},
    {5, "BETA", "surface fractionation J/Jablate"},
    {6, "DTAU", "dimensionless time step"},
    {7, "REPORTINTERVAL", "report interval"},
}};

// The file's first seven lines, one value each (blanks around it; the number forms of the
// command line's values, and INF and NaN as words, which check_fields then refuses); any
// line after the seventh is a legend and not read. Throws BadInput (core/program_exit.h)
// naming `name`, the line and its field.
AblateFile parse_ablate_file(std::string_view bytes, std::string_view name);

// How a refused value is named: by its file's line, "WHERE line N (LEGEND)", or by its
// field's name, "WHERE: NAME (LEGEND)".
enum class FieldNaming { ByLine, ByName };

// Throws BadInput, the value named as `naming` says, for a value no run can start from: a
// field that is not finite, D, R0, the time step or the finish time not above 0, an
// ablation rate not below 0 (no recession: the finish time of such a file is infinite), a
// negative beta, a report interval below 1.
void check_fields(const AblateFile& f, std::string_view where,
                  FieldNaming naming = FieldNaming::ByLine);

// A heavy tracer's file must describe the same sphere and rows as its light one: lines 1,
// 3, 4 and 7 equal. Throws BadInput naming the first line that differs.
void check_pair(const AblateFile& light, const AblateFile& heavy, std::string_view light_name,
                std::string_view heavy_name);

}  // namespace dk::ablate
