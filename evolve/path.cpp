// The conditions against time, and the reader of path tables.
#include "evolve/path.h"

#include <algorithm>
#include <string>

#include "core/command_line.h"
#include "core/number_text.h"

namespace dk::evolve {

Conditions ConditionsPath::at(double t) const {
  if (path_) return on_path(t);
  if (cooling_) {
    const double rate = *cooling_ / 3600.0;
    return {start_.TEMP - rate * t, start_.PTOTAL, start_.PH2, -rate};
  }
  return {start_.TEMP, start_.PTOTAL, start_.PH2, 0.0};
}

Conditions ConditionsPath::on_path(double t) const {
  const Path& p = *path_;
  // The segment that starts at or before t; a corner belongs to the segment after it.
  std::size_t k =
      static_cast<std::size_t>(std::upper_bound(p.time.begin(), p.time.end(), t) - p.time.begin());
  k = std::clamp<std::size_t>(k, 1, p.time.size() - 1) - 1;
  const double t0 = p.time[k], t1 = p.time[k + 1];
  const double s = (t - t0) / (t1 - t0);
  auto value = [&](const std::vector<double>& v, double fallback) {
    return v.empty() ? fallback : v[k] + (v[k + 1] - v[k]) * s;
  };
  const double slope = p.temp.empty() ? 0.0 : (p.temp[k + 1] - p.temp[k]) / (t1 - t0);
  return {value(p.temp, start_.TEMP), value(p.ptotal, start_.PTOTAL), value(p.ph2, start_.PH2),
          slope};
}

namespace {

// The cells of one line, split at commas, each as a cases file's cell (core/command_line.h:
// blanks and one pair of double quotes around it dropped).
std::vector<std::string_view> cells_of(std::string_view line) {
  std::vector<std::string_view> cells;
  for (std::string_view rest = line;;) {
    const std::size_t comma = rest.find(',');
    cells.push_back(dk::csv_cell(rest.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return cells;
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

constexpr std::string_view kConditionNames[] = {"TEMP", "PTOTAL", "PH2"};
constexpr std::string_view kTimeName[] = {"TIME"};

// A header line that holds no comma but semicolons was written for a decimal comma.
std::string separator_hint(std::string_view line) {
  if (line.find(',') != std::string_view::npos || line.find(';') == std::string_view::npos)
    return {};
  return " (the columns are separated by commas, not semicolons)";
}

// The columns that the header names, TIME first, in the header's order.
std::vector<std::vector<double>*> header_columns(std::string_view line,
                                                 const std::vector<std::string_view>& cells,
                                                 Path& path, const std::string& at) {
  if (cells[0] != "TIME")
    throw BadOptions(at + ": the first column must be TIME, not " + dk::quoted_text(cells[0]) +
                     dk::did_you_mean(cells[0], kTimeName) + separator_hint(line));
  std::vector<std::vector<double>*> columns = {&path.time};
  for (std::size_t i = 1; i < cells.size(); ++i) {
    std::vector<double>* c = cells[i] == "TEMP"     ? &path.temp
                             : cells[i] == "PTOTAL" ? &path.ptotal
                             : cells[i] == "PH2"    ? &path.ph2
                                                    : nullptr;
    if (c == nullptr)
      throw BadOptions(at + ": column " + dk::quoted_text(cells[i]) +
                       " is none of TEMP, PTOTAL, PH2" +
                       dk::did_you_mean(cells[i], kConditionNames));
    for (const std::vector<double>* seen : columns)
      if (seen == c)
        throw BadOptions(at + ": column " + dk::quoted_text(cells[i]) + " appears twice");
    columns.push_back(c);
  }
  return columns;
}

// One row of numbers into the columns.
void read_row(const std::vector<std::string_view>& cells,
              const std::vector<std::vector<double>*>& columns, Path& path, const std::string& at) {
  if (cells.size() != columns.size())
    throw BadOptions(at + ": " + std::to_string(cells.size()) +
                     (cells.size() == 1 ? " value" : " values") + " where the header names " +
                     std::to_string(columns.size()) + " columns");
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const std::optional<double> v = dk::option_number(cells[i]);
    if (!v) throw BadOptions(at + ": " + dk::quoted_text(cells[i]) + " is not a finite number");
    if (columns[i] == &path.temp && *v <= 0) throw BadOptions(at + ": TEMP must be above 0 K");
    if (columns[i] != &path.time && columns[i] != &path.temp && *v < 0)
      throw BadOptions(at + ": a pressure cannot be negative");
    columns[i]->push_back(*v);
  }
  const std::size_t n = path.time.size();
  if (n == 1 && path.time[0] != 0) throw BadOptions(at + ": the first row must be at TIME 0");
  if (n > 1 && !(path.time[n - 1] > path.time[n - 2]))
    throw BadOptions(at + ": TIME must increase from row to row");
}

}  // namespace

Path parse_path(std::string_view bytes, std::string_view where) {
  // A UTF-8 byte-order mark, which spreadsheets write before the header: not part of it.
  if (bytes.starts_with(kByteOrderMark)) bytes.remove_prefix(kByteOrderMark.size());
  Path path;
  std::vector<std::vector<double>*> columns;
  const std::string w(where);
  int line_number = 0;
  bool header = true;
  while (!bytes.empty()) {
    const std::size_t nl = bytes.find('\n');
    const std::string_view line = dk::trim_blanks(bytes.substr(0, nl));
    bytes.remove_prefix(nl == std::string_view::npos ? bytes.size() : nl + 1);
    ++line_number;
    const std::string at = w + ", line " + std::to_string(line_number);
    if (line.empty()) {
      if (header) throw BadOptions(at + ": the header line TIME,... is missing");
      continue;
    }
    const std::vector<std::string_view> cells = cells_of(line);
    if (header) {
      header = false;
      columns = header_columns(line, cells, path, at);
    } else {
      read_row(cells, columns, path, at);
    }
  }
  if (header) throw BadOptions(w + ": empty; a path needs a header line and at least two rows");
  if (path.time.size() < 2) throw BadOptions(w + ": a path needs at least two rows");
  return path;
}

}  // namespace dk::evolve
