/*
 * Turns an evaluated case into one table row, as CSV text appended to a buffer or as doubles in
 * the caller's array. One list of result columns drives the header and both row forms, so their
 * order stays the same. A varied field already in that list gets no column of its own, so the row
 * functions must be given only the values own_columns selects, in its order.
 */
#include "sweep/rows.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "report/result_report.h"

namespace dk::sweep {

// Built on the first call; initialisation of a function-local static is thread-safe, so workers
// share the list without a lock.
const std::vector<Column>& result_columns() {
  static const std::vector<Column> columns = [] {
    std::vector<Column> c;
    for (const ReportLine& line : kReportLayout)
      if (line.kind != FieldKind::None) c.push_back({line.name, line.quantity});
    c.push_back({"ALPHAACTO", &RunRecord::ALPHAACTO});
    c.push_back({"FACTORMG24", &RunRecord::FACTORMG24});
    c.push_back({"FACTORSI28", &RunRecord::FACTORSI28});
    c.push_back({"FACTORFE54", &RunRecord::FACTORFE54});
    return c;
  }();
  return columns;
}

bool is_result_column(std::string_view name) {
  for (const Column& c : result_columns())
    if (c.name == name) return true;
  return false;
}

// With fields {TEMP, X}, where only TEMP is a result column, this gives {1}.
std::vector<std::size_t> own_columns(const std::vector<const InputField*>& fields) {
  std::vector<std::size_t> own;
  for (std::size_t j = 0; j < fields.size(); ++j)
    if (!is_result_column(fields[j]->name)) own.push_back(j);
  return own;
}

void append_header(std::string& out, const std::vector<const InputField*>& fields) {
  out += "CASE";
  for (const std::size_t j : own_columns(fields)) {
    out += ',';
    out += fields[j]->name;
  }
  for (const Column& c : result_columns()) {
    out += ',';
    out += c.name;
  }
  out += '\n';
}

void append_row(std::string& out, std::uint64_t case_number, const double* values,
                std::size_t nvalues, const RunRecord& rec) {
  // The longest shortest-round-trip double is 24 characters (-2.2250738585072014e-308),
  // the longest case number 20; each value takes at most that and a comma.
  const std::vector<Column>& columns = result_columns();
  const std::size_t start = out.size();
  // Room for the worst case, so to_chars cannot run out: 5 values in all reserve 21 + 125 + 1 =
  // 147 characters. The pointers are taken afterwards because resizing may move the buffer.
  out.resize(start + 21 + (nvalues + columns.size()) * 25 + 1);
  char* p = out.data() + start;
  char* const end = out.data() + out.size();
  p = std::to_chars(p, end, case_number).ptr;
  for (std::size_t j = 0; j < nvalues; ++j) {
    *p++ = ',';
    p = std::to_chars(p, end, values[j]).ptr;
  }
  for (const Column& c : columns) {
    *p++ = ',';
    p = std::to_chars(p, end, c.quantity.get(rec)).ptr;
  }
  *p++ = '\n';
  // Cuts the unused reserve, leaving the text ending at the line feed.
  out.resize(static_cast<std::size_t>(p - out.data()));
}

namespace {

// The text of a NaN keeps its sign but not its payload, so the payload is dropped here too.
double as_text_reads(double v) {
  return std::isnan(v) ? std::copysign(std::numeric_limits<double>::quiet_NaN(), v) : v;
}

}  // namespace

// The case number becomes a double, exact up to 2^53.
void row_values(double* out, std::uint64_t case_number, const double* values, std::size_t nvalues,
                const RunRecord& rec) {
  *out++ = static_cast<double>(case_number);
  for (std::size_t j = 0; j < nvalues; ++j) *out++ = as_text_reads(values[j]);
  for (const Column& c : result_columns()) *out++ = as_text_reads(c.quantity.get(rec));
}

}  // namespace dk::sweep
