// The evaluation API, dk::Inputs and dk::evaluate: the record of the program's run on an
// input file, the second reading included, from the file's bytes or from fields set by
// name, and the same record from any number of threads at once.
#include "run/evaluation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/console.h"
#include "core/input_fields.h"
#include "tests/support/program_record.h"
#include "tests/support/test_support.h"

namespace {

using dk::RunRecord;
using dk::test::example_input;
using dk::test::program_record;
using dk::test::reference;
using dk::test::same_bits;
using dk::test::with_fields;

TEST(Evaluate, OverwritesEverythingInTheRecordItIsGiven) {
  const dk::Inputs inputs = dk::Inputs::from_bytes(example_input());
  RunRecord rec;
  std::memset(static_cast<void*>(&rec), 0x7f, sizeof rec);  // every double a NaN
  dk::evaluate(inputs, rec);
  EXPECT_TRUE(same_bits(rec, program_record(example_input())));
}

// A null value (a line that starts with a comma or a slash) stores nothing at either
// reading: 0 stays in the field at the first, the magnesium pair's value at the second
// (MULTCA = 1, MASSMG = the 24Mg mass), as the program's reader has it.
TEST(Evaluate, NullValuesBehaveAsInTheProgram) {
  const std::string bytes = with_fields(example_input(), {{19, ", MULTCA null"}, {27, "/"}});
  const dk::Inputs inputs = dk::Inputs::from_bytes(bytes);
  const dk::InputField& multca = *dk::find_input_field("MULTCA");
  const dk::InputField& massmg = *dk::find_input_field("MASSMG");
  EXPECT_FALSE(inputs.stored(multca));
  EXPECT_FALSE(inputs.stored(massmg));
  EXPECT_TRUE(inputs.stored(*dk::find_input_field("MULTAL")));
  EXPECT_EQ(inputs.get(multca), 0.0);
  EXPECT_EQ(inputs.first_reading().MASSMG, 0.0);
  const RunRecord rec = dk::evaluate(inputs);
  EXPECT_TRUE(same_bits(rec, program_record(bytes)));
  EXPECT_EQ(rec.MULTCA, 1.0);
  EXPECT_EQ(rec.MASSMG, 23.98504);
  // Differs from a file holding 0 there: the second reading would put the 0 back.
  EXPECT_FALSE(
      same_bits(rec, program_record(with_fields(example_input(), {{19, "0"}, {27, "0"}}))));

  // Setting a null field stores it, as a line holding the value would.
  dk::Inputs set = inputs;
  set.set(multca, 2.5);
  EXPECT_TRUE(set.stored(multca));
  EXPECT_TRUE(same_bits(dk::evaluate(set), program_record(with_fields(bytes, {{19, "2.5"}}))));
}

// Fields set by name give the record of a file holding those values.
TEST(InputsSet, ByNameGivesTheRecordOfAFileHoldingTheValues) {
  dk::Inputs inputs = dk::Inputs::from_bytes(example_input());
  EXPECT_TRUE(inputs.set("TEMP", 1733.25));
  EXPECT_TRUE(inputs.set("NUSSELTMULT", 2.5));
  EXPECT_TRUE(
      same_bits(dk::evaluate(inputs),
                program_record(with_fields(example_input(), {{8, "1733.25"}, {37, "2.5"}}))));
}

TEST(InputsSet, UnknownNamesAreRefusedAndChangeNothing) {
  dk::Inputs inputs = dk::Inputs::from_bytes(example_input());
  const RunRecord before = dk::evaluate(inputs);
  // Near misses, a lower-case name, the unnamed lines' empty name, a computed quantity,
  // the model's name for a field it reuses.
  for (const char* name : {"TEMPP", "TEM", "temp", " TEMP", "", "DRDT", "ALPHAFREEMG", "MULTMG"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(inputs.set(name, 1.0));
  }
  EXPECT_TRUE(same_bits(dk::evaluate(inputs), before));
}

// Many threads at once, each with its own record: every record equals the one computed
// alone, with and without a console.
TEST(Evaluate, ConcurrentCallsGiveIdenticalRecords) {
  std::vector<dk::Inputs> states;
  for (const char* run : dk::test::kReferenceRuns)
    states.push_back(dk::Inputs::from_bytes(reference(run, "evap_input.dat")));
  std::vector<RunRecord> alone;
  for (const dk::Inputs& s : states) alone.push_back(dk::evaluate(s));

  constexpr int kThreads = 8, kRounds = 25;
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round)
        for (std::size_t k = 0; k < states.size(); ++k) {
          // Each thread starts at another state, so that different states overlap.
          const std::size_t i = (k + static_cast<std::size_t>(t)) % states.size();
          dk::StringConsole console;
          RunRecord rec;
          dk::evaluate(states[i], rec, t % 2 ? &console : nullptr);
          if (!same_bits(rec, alone[i])) ++mismatches[t];
        }
    });
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

}  // namespace
