// The memo that the model calls of one evaluation share: a call with it gives the outputs of
// a call without it, bit for bit, whatever was asked of the memo before.
#include "model/model_memo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "model/shrinko2.h"
#include "tests/model/reference_inputs.h"

namespace dk {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The example's 24Mg call.
ShrinkInputs example() { return test::reference_inputs(); }

ShrinkOutputs fresh(const ShrinkInputs& in) {
  ShrinkOutputs out;
  std::memset(&out, 0, sizeof out);
  SHRINKO2(in, out, nullptr);
  return out;
}

bool same_bits(const ShrinkOutputs& a, const ShrinkOutputs& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// One memo through a sequence of calls, each checked against a call without a memo.
void expect_sequence_matches(const std::vector<ShrinkInputs>& calls) {
  ModelMemo memo;
  for (std::size_t k = 0; k < calls.size(); ++k) {
    ShrinkOutputs out;
    std::memset(&out, 0xff, sizeof out);
    SHRINKO2(calls[k], out, memo);
    EXPECT_TRUE(same_bits(out, fresh(calls[k]))) << "call " << k;
  }
}

// An evaluation's six calls: the multipliers and masses the isotope steps change, the 56Fe
// call a repeat of the 54Fe one.
std::vector<ShrinkInputs> isotope_calls(const ShrinkInputs& base) {
  std::vector<ShrinkInputs> calls(6, base);
  calls[1].MULTMG = 0.9798;
  calls[2].MASSMG = 24.1;
  calls[2].MULTMG = 0.9;
  calls[3] = calls[2];
  calls[3].MULTSI = 0.9889;
  calls[4].MASSFE = 55.845;
  calls[5] = calls[4];
  return calls;
}

TEST(ModelMemo, AnEvaluationsCallsGiveTheBitsOfCallsWithoutIt) {
  const ShrinkInputs base = example();
  struct Case {
    const char* name;
    double ShrinkInputs::*field;
    double value;
  };
  // Values that make NaNs of both signs, infinities and signed zeros meet in the model.
  const Case cases[] = {
      {"example", &ShrinkInputs::RADIUS, 0.25},
      {"NaN temperature", &ShrinkInputs::TEMP, kNaN},
      {"-NaN temperature", &ShrinkInputs::TEMP, -kNaN},
      {"zero temperature", &ShrinkInputs::TEMP, 0.0},
      {"NaN pressure", &ShrinkInputs::PTOTAL, kNaN},
      {"zero pressure", &ShrinkInputs::PTOTAL, 0.0},
      {"-NaN Na2O", &ShrinkInputs::WTNA2O, -kNaN},
      {"zero radius", &ShrinkInputs::RADIUS, 0.0},
      {"infinite radius", &ShrinkInputs::RADIUS, INFINITY},
      {"NaN gas mass", &ShrinkInputs::MASSGAS, kNaN},
      {"-NaN ACTMGO", &ShrinkInputs::ACTMGO, -kNaN},
      {"hydrogen-free", &ShrinkInputs::PH2, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShrinkInputs in = base;
    in.*c.field = c.value;
    expect_sequence_matches(isotope_calls(in));
    // A NaN in a mass or a multiplier that only some calls have.
    std::vector<ShrinkInputs> calls = isotope_calls(in);
    calls[1].MULTMG = -kNaN;
    calls[4].MASSFE = kNaN;
    expect_sequence_matches(calls);
  }
}

TEST(ModelMemo, OperandsAreTheirBitsNotTheirValues) {
  // 0.0 and -0.0 compare equal, but 1/T tells them apart: the second call is not the first's.
  ShrinkInputs plus = example(), minus = example();
  plus.TEMP = 0.0;
  minus.TEMP = -0.0;
  ASSERT_FALSE(same_bits(fresh(plus), fresh(minus)));
  expect_sequence_matches({plus, minus, plus});
  // NaNs that differ only in their sign bit, in a field that a kept step reads.
  ShrinkInputs nan = example(), negative = example();
  nan.WTMGO = kNaN;
  negative.WTMGO = -kNaN;
  expect_sequence_matches({nan, negative, nan});
}

TEST(ModelMemo, MoreCallsThanItKeeps) {
  std::vector<ShrinkInputs> calls;
  for (int k = 0; k < 20; ++k) {
    ShrinkInputs in = example();
    in.MULTMG = 1.0 + (k % 9) * 0.01;  // some repeat within six calls, some after more
    in.RADIUS = k % 2 ? 0.25 : 0.1;
    calls.push_back(in);
  }
  expect_sequence_matches(calls);
}

}  // namespace
}  // namespace dk
