// The conditions of the trajectory against time: a path table read from its text, a
// linear cooling from the start's temperature, or the start's conditions throughout.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "core/run_record.h"
#include "evolve/bad_options.h"

namespace dk::evolve {

// A table of conditions against time, linear between rows. time[0] is 0 and the times
// increase; each of temp, ptotal and ph2 is empty (the start's value throughout) or has a
// value for every row.
struct Path {
  std::vector<double> time, temp, ptotal, ph2;
};

// Reads a path table: a header line "TIME" followed by any of TEMP, PTOTAL, PH2 (comma
// separated, any order), then one row of numbers per line. Throws BadOptions naming the
// line and what is wrong with it; `where` names the source in the messages.
Path parse_path(std::string_view bytes, std::string_view where);

// The conditions at one time.
struct Conditions {
  double TEMP, PTOTAL, PH2;  // K, bar, bar
  double dTEMPdt;            // K/s
};

// The conditions against time. Holds references: the start's record and the options'
// cooling and path outlive it.
class ConditionsPath {
 public:
  // With a path, its conditions (the start's for a column it lacks); else with a cooling
  // rate (K per hour), TEMP(t) = TEMP(0) - cooling t / 3600; else the start's throughout.
  ConditionsPath(const RunRecord& start, const std::optional<double>& cooling,
                 const std::optional<Path>& path)
      : start_(start), cooling_(cooling), path_(path) {}

  Conditions at(double t) const;

 private:
  Conditions on_path(double t) const;

  const RunRecord& start_;
  const std::optional<double>& cooling_;
  const std::optional<Path>& path_;
};

}  // namespace dk::evolve
