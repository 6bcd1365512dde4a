// The isotope sections driven by the run (run/compute.h): the arguments of the six
// evaluations around the second reading of the input file, what the second reading
// restores and what it leaves, and the run's console and record.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/input_fields.h"
#include "core/run_record.h"
#include "input/input_reader.h"
#include "isotopes/fractionation.h"
#include "isotopes/model_call.h"
#include "isotopes/oxygen.h"
#include "run/compute.h"
#include "tests/support/program_record.h"

namespace {

using dk::test::BytesSecondReading;
using dk::test::first_reading;
using dk::test::GoldenRun;

using dk::RunRecord;

// A second reading that notes the record it was handed, then restores every input field
// from a saved record (as a reading of that record's file would).
class RestoringSecondReading final : public dk::SecondReading {
 public:
  explicit RestoringSecondReading(const RunRecord& saved) : saved_(saved) {}
  bool reread(RunRecord& rec) override {
    seen.push_back(rec);
    for (const dk::InputField& f : dk::kInputFields)
      if (f.member != nullptr) rec.*f.member = saved_.*f.member;
    return true;
  }
  std::vector<RunRecord> seen;

 private:
  RunRecord saved_;
};

// A console that keeps the text and, at the first line of every model evaluation
// ("Enter SHRINKO2:"), a copy of the record as it stands: the arguments of that call.
// It also keeps the numbers of the lines whose first item is a given label.
class WatchingConsole final : public dk::Console {
 public:
  explicit WatchingConsole(const RunRecord& rec) : rec_(rec) {}
  void line(std::initializer_list<dk::ConsoleItem> items) override {
    dk::append_line(text, items);
    const dk::ConsoleItem& first = *items.begin();
    if (!first.is_text) return;
    if (first.text == "Enter SHRINKO2:") entries.push_back(rec_);
    if (first.text == "dr/dt = ") console_drdt.push_back(items.begin()[1].value);
    if (first.text == "total gas flux = ") console_totflux.push_back(items.begin()[1].value);
  }
  std::string text;
  std::vector<RunRecord> entries;
  std::vector<double> console_drdt, console_totflux;

 private:
  const RunRecord& rec_;
};

// ---------------------------------------------------------------------------------------
// The run over the record: six evaluations around the second reading

// What each evaluation is passed (the arguments of the call table).
struct Arguments {
  const char* evaluation;
  double ALPHAMG, ALPHASI, MULTCA, MULTAL, MULTALO, MULTAL3, MASSMG, MASSSIO, MASSFE;
};

void expect_arguments(const RunRecord& at, const Arguments& a) {
  SCOPED_TRACE(a.evaluation);
  EXPECT_EQ(at.ALPHAMG, a.ALPHAMG);
  EXPECT_EQ(at.ALPHASI, a.ALPHASI);
  EXPECT_EQ(at.MULTCA, a.MULTCA);
  EXPECT_EQ(at.MULTAL, a.MULTAL);
  EXPECT_EQ(at.MULTALO, a.MULTALO);
  EXPECT_EQ(at.MULTAL3, a.MULTAL3);
  EXPECT_EQ(at.MASSMG, a.MASSMG);
  EXPECT_EQ(at.MASSSIO, a.MASSSIO);
  EXPECT_EQ(at.MASSFE, a.MASSFE);
}

TEST(IsotopeRun, EvaluationsGetTheirArgumentsAroundTheSecondReading) {
  // The dry-multipliers input: ALPHAMG 0.97984, ALPHASI 0.98883, ALPHAFE 0.98198,
  // multipliers 2, 1.5, 0.5, 3, masses 24.305, 44.08, 55.845 (natural abundances).
  const GoldenRun g = first_reading("dry-multipliers", nullptr);
  RunRecord rec = g.first;
  ASSERT_EQ(rec.ALPHAMG, 0.97984);
  ASSERT_EQ(rec.MASSMG, 24.305);
  WatchingConsole console(rec);
  RestoringSecondReading second(g.first);
  ASSERT_TRUE(dk::compute_run(rec, &console, second));

  // What the second reading was handed: fields 16 to 22 and 27 as the magnesium pair
  // left them (ALPHAMG holds ALPHAFREEMG from the 25Mg evaluation), copies in place.
  ASSERT_EQ(second.seen.size(), 1u);
  const RunRecord& seen = second.seen[0];
  EXPECT_EQ(seen.ALPHAMG, 0.97984);
  for (const double v :
       {seen.ALPHASI, seen.ALPHAFE, seen.MULTCA, seen.MULTAL, seen.MULTALO, seen.MULTAL3})
    EXPECT_EQ(v, 1.0);
  EXPECT_EQ(seen.MASSMG, 23.98504);
  EXPECT_EQ(seen.ALPHAFREEMG, 0.97984);
  EXPECT_EQ(seen.ALPHAFREESI, 0.98883);
  EXPECT_EQ(seen.ALPHAFREEFE, 0.98198);
  EXPECT_EQ(seen.BETAO, 0.1);
  EXPECT_EQ(seen.ALPHAFREEO, 0.98);

  // The six calls, in order, with the values of the call table.
  ASSERT_EQ(console.entries.size(), 6u);
  const Arguments expected[6] = {
      {"24Mg", 1, 1, 1, 1, 1, 1, 23.98504, 44.08, 55.845},
      {"25Mg", 0.97984, 1, 1, 1, 1, 1, 23.98504, 44.08, 55.845},
      {"28SiO", 0.97984, 1, 2.0, 1.5, 0.5, 3.0, 24.305, 43.97593, 55.845},
      {"29SiO", 0.97984, 0.98883, 2.0, 1.5, 0.5, 3.0, 24.305, 43.97593, 55.845},
      {"54Fe", 1, 1, 2.0, 1.5, 0.5, 3.0, 23.98504, 43.97593, 53.939609},
      {"56Fe", 1, 1, 2.0, 1.5, 0.5, 3.0, 23.98504, 43.97593, 53.939609},
  };
  for (int k = 0; k < 6; ++k) expect_arguments(console.entries[k], expected[k]);
  // Field 18 reaches no evaluation but is restored by the second reading.
  EXPECT_EQ(rec.ALPHAFE, 0.98198);
  EXPECT_EQ(rec.MULTCA, 2.0);
  EXPECT_EQ(rec.MULTAL3, 3.0);
}

TEST(IsotopeRun, SecondReadingDoesNotRefreshTheCopies) {
  // A second reading that finds other values in fields 16 to 18 and 24: the 28SiO
  // evaluation takes the new ALPHAMG, but the copies keep the first reading's values, so
  // 29SiO still runs with the first ALPHASI and 18O keeps the first BETASI.
  const GoldenRun g = first_reading("dry-multipliers", nullptr);
  RunRecord changed = g.first;
  changed.ALPHAMG = 0.9;
  changed.ALPHASI = 0.95;
  changed.ALPHAFE = 0.97;
  changed.BETASI = 0.3;
  RunRecord rec = g.first;
  WatchingConsole console(rec);
  RestoringSecondReading second(changed);
  ASSERT_TRUE(dk::compute_run(rec, &console, second));
  ASSERT_EQ(console.entries.size(), 6u);
  EXPECT_EQ(console.entries[2].ALPHAMG, 0.9);      // 28SiO, input value of the 2nd reading
  EXPECT_EQ(console.entries[3].ALPHASI, 0.98883);  // 29SiO, ALPHAFREESI of the 1st
  EXPECT_EQ(rec.ALPHAFREEMG, 0.97984);
  EXPECT_EQ(rec.ALPHAFREESI, 0.98883);
  EXPECT_EQ(rec.ALPHAFREEFE, 0.98198);
  EXPECT_EQ(rec.BETAO, 0.1);
  EXPECT_EQ(rec.BETASI, 0.3);
  EXPECT_EQ(rec.ALPHAFE, 0.97);
  EXPECT_EQ(rec.DMELTSI29, std::pow(0.9655041784729312, 0.3) * rec.DMELTSI);
  EXPECT_EQ(rec.DMELTO18, std::pow(0.8886470257500906, 0.1) * rec.DMELTSI);
}

TEST(IsotopeRun, ReaderRestoresInputFieldsOnly) {
  // The program's second reading is the reader on the same bytes, without a console:
  // it refills fields 16 to 22 and 27 and leaves every non-input quantity alone.
  const GoldenRun g = first_reading("dry-multipliers", nullptr);
  RunRecord rec = g.first;
  dk::prepare_isotopes(rec);
  rec.MASSMG = 23.98504;
  rec.ALPHAFREEMG = rec.ALPHAFREESI = rec.ALPHAFREEFE = rec.BETAO = 0.5;
  rec.JMG24 = 7.0;
  dk::read_input_fields(g.input, rec, nullptr);
  EXPECT_EQ(rec.ALPHAMG, 0.97984);
  EXPECT_EQ(rec.ALPHASI, 0.98883);
  EXPECT_EQ(rec.ALPHAFE, 0.98198);
  EXPECT_EQ(rec.MULTCA, 2.0);
  EXPECT_EQ(rec.MULTAL, 1.5);
  EXPECT_EQ(rec.MULTALO, 0.5);
  EXPECT_EQ(rec.MULTAL3, 3.0);
  EXPECT_EQ(rec.MASSMG, 24.305);
  for (const double v : {rec.ALPHAFREEMG, rec.ALPHAFREESI, rec.ALPHAFREEFE, rec.BETAO})
    EXPECT_EQ(v, 0.5);
  EXPECT_EQ(rec.JMG24, 7.0);
}

TEST(IsotopeRun, ConsoleShows24MgWhileRecordEndsWith56Fe) {
  // Natural-abundance masses and multipliers other than 1 make the 24Mg evaluation and
  // the iron evaluations differ. Each is re-evaluated here from the arguments it was
  // given, independently of the copies the run keeps.
  const GoldenRun g = first_reading("dry-multipliers", nullptr);
  RunRecord rec = g.first;
  WatchingConsole console(rec);
  BytesSecondReading second(g.input);
  ASSERT_TRUE(dk::compute_run(rec, &console, second));
  ASSERT_EQ(console.entries.size(), 6u);
  RunRecord mg24 = console.entries[0], fe54 = console.entries[4], fe56 = console.entries[5];
  dk::evaluate_model(mg24, nullptr);
  dk::evaluate_model(fe54, nullptr);
  dk::evaluate_model(fe56, nullptr);

  ASSERT_EQ(console.console_drdt.size(), 1u);
  EXPECT_EQ(console.console_drdt[0], mg24.DRDT);
  EXPECT_EQ(rec.DRDT, fe56.DRDT);
  EXPECT_NE(mg24.DRDT, fe56.DRDT);

  // TOTFLUX: printed with the 24Mg total, replaced by the 54Fe one.
  ASSERT_EQ(console.console_totflux.size(), 1u);
  EXPECT_EQ(console.console_totflux[0], mg24.JTOTAL);
  EXPECT_EQ(rec.TOTFLUX, fe54.JTOTAL);
  EXPECT_NE(rec.TOTFLUX, mg24.JTOTAL);

  // The model outputs that later sections read are those of 56Fe.
  EXPECT_EQ(rec.JNA, fe56.JNA);
  EXPECT_EQ(rec.JAL, fe56.JAL);
  EXPECT_EQ(rec.VMELT, fe56.VMELT);
  EXPECT_EQ(rec.XMELT, fe56.XMELT);
  // The copies of the 24Mg evaluation.
  EXPECT_EQ(rec.JMG24, mg24.JMG);
  EXPECT_EQ(rec.JCA24, mg24.JCA);
  EXPECT_EQ(rec.JAL24, mg24.JAL);
  EXPECT_EQ(rec.FACTORMG24, mg24.FACTORMG);
  EXPECT_EQ(rec.JFE54, fe54.JFE);
  EXPECT_EQ(rec.JFE56, rec.ALPHAACTFE * rec.JFE54);
}

TEST(IsotopeRun, HeavyEvaluationRepeatsLightFactor) {
  // Both evaluations of a pair pass the light mass and the factors do not depend on the
  // multipliers: F_H' = F_L, D_H = D_L, so DRATIOSI is 1 and F_H follows from F_L.
  for (const char* run : {"reference-h2", "dry-multipliers"}) {
    SCOPED_TRACE(run);
    const GoldenRun g = first_reading(run, nullptr);
    RunRecord rec = g.first;
    BytesSecondReading second(g.input);
    ASSERT_TRUE(dk::compute_run(rec, nullptr, second));
    EXPECT_EQ(rec.DRATIOSI, 1.0);
    EXPECT_EQ(rec.FACTORMG25, dk::heavy_factor(rec.FACTORMG24, rec.ALPHACONDMG));
    EXPECT_EQ(rec.FACTORSI29, dk::heavy_factor(rec.FACTORSI28, rec.ALPHACONDSI));
    EXPECT_EQ(rec.FACTORFE56, dk::heavy_factor(rec.FACTORFE54, rec.ALPHACONDFE));
    EXPECT_EQ(rec.ALPHACONDMG, rec.ALPHAFREEMG * dk::equilibrium_alpha_mg(rec.TEMP));
    // a_act = a_free F_H / F_L, left to right.
    EXPECT_EQ(rec.ALPHAACTMG, rec.ALPHAFREEMG * rec.FACTORMG25 / rec.FACTORMG24);
    EXPECT_EQ(rec.ALPHAACTSI, rec.ALPHAFREESI * rec.FACTORSI29 / rec.FACTORSI28);
    EXPECT_EQ(rec.ALPHAACTFE, rec.ALPHAFREEFE * rec.FACTORFE56 / rec.FACTORFE54);
    EXPECT_EQ(rec.ALPHACONDSI, rec.ALPHAFREESI * dk::equilibrium_alpha_si(rec.TEMP));
    EXPECT_EQ(rec.ALPHACONDFE, rec.ALPHAFREEFE * dk::equilibrium_alpha_fe(rec.TEMP));
    EXPECT_EQ(rec.JFE56, rec.ALPHAACTFE * rec.JFE54);
    EXPECT_EQ(rec.ALPHAACTO, dk::actual_alpha_oxygen(rec.FACTORSI28, rec.FACTORMG24, 1.0, 0.98));
  }
}

TEST(IsotopeRun, MissingFileAtSecondReadingStopsTheRun) {
  class Missing final : public dk::SecondReading {
   public:
    bool reread(RunRecord&) override { return false; }
  };
  const GoldenRun g = first_reading("reference-h2", nullptr);
  RunRecord rec = g.first;
  dk::StringConsole console;
  Missing second;
  EXPECT_FALSE(dk::compute_run(rec, &console, second));
  // Only the magnesium section was printed.
  EXPECT_NE(console.text.find("Calling SHRINKO2 for 25Mg"), std::string::npos);
  EXPECT_EQ(console.text.find("28SiO"), std::string::npos);
}

TEST(IsotopeRun, SilentRunGivesTheSameRecord) {
  // A bulk caller passes no console; the numbers must not depend on it.
  const GoldenRun g = first_reading("dry-multipliers", nullptr);
  RunRecord a = g.first, b = g.first;
  BytesSecondReading s1(g.input), s2(g.input);
  dk::StringConsole console;
  ASSERT_TRUE(dk::compute_run(a, &console, s1));
  ASSERT_TRUE(dk::compute_run(b, nullptr, s2));
  EXPECT_EQ(0, std::memcmp(&a, &b, sizeof(RunRecord)));
}

}  // namespace
