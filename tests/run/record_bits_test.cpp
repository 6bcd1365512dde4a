// The bits below the printed digits: for each of the 400 states of
// tests/reference/record-bits.csv, every quantity of the run record after a complete run
// has exactly the listed IEEE double. The printed outputs round most last-bit differences
// away; a regrouped sum or a quotient written as two divisions changes some of these bits.
//
// The table holds the results of this platform's mathematics library on its default
// x86-64 code path, which needs FMA; without FMA the library takes another path that
// gives a different last bit for a few states, so the comparison is skipped there.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/quantity.h"
#include "core/record_quantities.h"
#include "core/run_record.h"
#include "run/evaluation.h"
#include "tests/support/test_support.h"

namespace {

using dk::Quantity;
using dk::RunRecord;

// Every quantity of the run record other than the input fields, by the name the table
// gives it (the oxide arrays as XMELT[1] .. XMELT[6] and VOXIDE[1] .. VOXIDE[6], where the
// record's table has XMELT_MGO .. VOXIDE_AL2O3). The table lists the input fields only as
// the state's inputs: after a run the magnesium and iron pairs have left their own values
// in some of them.
std::map<std::string, Quantity> computed_quantities() {
  std::map<std::string, Quantity> q;
  int oxide = 0;  // the entries of each array stand together, in oxide order
  for (const dk::NamedQuantity& n : dk::kRecordQuantities) {
    if (dk::find_input_field(n.name) != nullptr) continue;
    std::string name(n.name);
    for (const std::string_view array : {"XMELT_", "VOXIDE_"})
      if (n.name.starts_with(array)) {
        name = std::string(array.substr(0, array.size() - 1)) + "[" +
               std::to_string(oxide % 6 + 1) + "]";
        ++oxide;
      }
    q[name] = n.quantity;
  }
  return q;
}

// With the 35 input fields these are the whole record: a quantity added to the record
// without a column here shows as a size mismatch.
static_assert(sizeof(RunRecord) == (35 + 114) * sizeof(double));

// An input cell (shortest decimal text), and a result cell (the 16 hexadecimal digits of
// the double's bits).
double decimal_cell(const std::string& s) {
  double x = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), x);
  if (ec != std::errc() || end != s.data() + s.size()) ADD_FAILURE() << "bad decimal cell " << s;
  return x;
}
std::uint64_t hex_cell(const std::string& s) {
  std::uint64_t x = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), x, 16);
  if (s.size() != 16 || ec != std::errc() || end != s.data() + s.size())
    ADD_FAILURE() << "bad bit-pattern cell " << s;
  return x;
}

std::string hex(double x) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx",
                static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(x)));
  return buf;
}

TEST(RecordBits, EveryQuantityOfEveryStateHasTheListedBits) {
  if (!__builtin_cpu_supports("fma"))
    GTEST_SKIP() << "this CPU has no FMA: the mathematics library takes its other code path, "
                    "whose last bits differ for some states of the table";

  const std::vector<std::string> lines =
      dk::test::split_lines(dk::test::source_file("tests/reference/record-bits.csv"));
  ASSERT_EQ(lines.size(), 401u);  // the header and 400 states
  const std::vector<std::string> header = dk::test::split_cells(lines[0]);
  ASSERT_EQ(header.size(), 152u);

  // The columns: the 35 input fields in file order, then the results; three of those are
  // no record quantities (the unnamed lines 26 and 36, and the Arrhenius factor _E).
  for (std::size_t c = 0; c < 35; ++c) ASSERT_NE(dk::find_input_field(header[c]), nullptr);
  const std::map<std::string, Quantity> quantities = computed_quantities();
  std::vector<std::pair<std::size_t, Quantity>> columns;
  for (std::size_t c = 35; c < header.size(); ++c) {
    const std::string& name = header[c];
    if (name == "FIELD26" || name == "FIELD36" || name == "_E") continue;
    const auto it = quantities.find(name);
    ASSERT_NE(it, quantities.end()) << "column " << name << " is no quantity of the record";
    columns.emplace_back(c, it->second);
  }
  ASSERT_EQ(columns.size(), quantities.size()) << "a record quantity has no column";

  std::map<std::string, std::pair<int, std::string>> differ;  // count, first example
  for (std::size_t s = 1; s < lines.size(); ++s) {
    const std::vector<std::string> row = dk::test::split_cells(lines[s]);
    ASSERT_EQ(row.size(), header.size()) << "state " << s;
    dk::Inputs inputs;
    for (std::size_t c = 0; c < 35; ++c) ASSERT_TRUE(inputs.set(header[c], decimal_cell(row[c])));
    const RunRecord rec = dk::evaluate(inputs);
    for (const auto& [c, quantity] : columns) {
      const double got = quantity.get(rec);
      if (dk::test::bits(got) == hex_cell(row[c])) continue;
      auto& [count, example] = differ[header[c]];
      if (count++ == 0)
        example = "state " + std::to_string(s) + " (TEMP " + row[7] + "): got " + hex(got) +
                  ", want " + row[c];
    }
  }
  std::ostringstream report;
  for (const auto& [name, d] : differ)
    report << "\n  " << name << ": " << d.first << " of 400 states differ, first " << d.second;
  EXPECT_TRUE(differ.empty()) << differ.size() << " quantities differ:" << report.str();
}

}  // namespace
