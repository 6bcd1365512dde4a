// evap_output.dat: the result report, 102 lines of label and fixed-width number, always
// 3404 bytes. Written on unit 12 in two write operations (lines 1-4, lines 5-102); the
// scale state of the second is set to 1 at line 5, 0 at 15, 1 at 27, 0 at 50 and 81, and
// 1 at 97, so lines 19-25 and 57-79 show their E fields as 0.dddd and the others as d.dddd.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "core/output_file.h"
#include "core/quantity.h"
#include "core/run_record.h"

namespace dk {

enum class FieldKind { None, F, E };

struct ReportLine {
  std::string_view label;  // exact, inner and trailing blanks included; empty line: ""
  FieldKind kind;
  int w, d;
  bool begins_write;      // a new write operation starts here (scale back to 0)
  int set_scale;          // -1 keeps the scale state, 0 or 1 sets it for this field on
  std::string_view name;  // the quantity's name (array elements as XMELT_MGO)
  Quantity quantity;
};

inline constexpr int kReportLines = 102;
extern const std::array<ReportLine, kReportLines> kReportLayout;

inline constexpr const char* kReportFileName = "evap_output.dat";

// The bytes of evap_output.dat for the run record.
std::string result_report(const RunRecord& rec);

// Writes evap_output.dat (unit 12) into the run's set of result files.
void write_result_report(const RunRecord& rec, ResultFiles& files);

}  // namespace dk
