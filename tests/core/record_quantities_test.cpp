// The table of the record's quantities by name: every double of the run record exactly
// once, each under a name of its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "core/input_fields.h"
#include "core/record_quantities.h"

namespace dk {
namespace {

std::size_t offset_in(const RunRecord& rec, const Quantity& q) {
  const double* p = q.scalar ? &(rec.*q.scalar) : &(rec.*q.array)[q.index];
  return static_cast<std::size_t>(reinterpret_cast<const char*>(p) -
                                  reinterpret_cast<const char*>(&rec));
}

TEST(RecordQuantities, CoverEveryDoubleOfTheRecordOnceUnderDistinctNames) {
  static_assert(sizeof(RunRecord) % sizeof(double) == 0);
  const RunRecord rec;
  std::set<std::size_t> offsets;
  std::set<std::string> names;
  for (const NamedQuantity& q : kRecordQuantities) {
    EXPECT_TRUE(offsets.insert(offset_in(rec, q.quantity)).second) << q.name;
    EXPECT_TRUE(names.insert(std::string(q.name)).second) << q.name;
  }
  ASSERT_EQ(offsets.size(), sizeof(RunRecord) / sizeof(double));
  EXPECT_EQ(*offsets.begin(), 0u);
  EXPECT_EQ(*offsets.rbegin(), sizeof(RunRecord) - sizeof(double));
}

TEST(RecordQuantities, InputFieldsAndOxideElementsUnderTheirOwnNames) {
  for (const InputField& f : kInputFields) {
    if (f.member == nullptr) continue;
    const NamedQuantity* q = find_record_quantity(f.name);
    ASSERT_NE(q, nullptr) << f.name;
    EXPECT_EQ(q->quantity.scalar, f.member) << f.name;
  }
  const NamedQuantity* x = find_record_quantity("XMELT_NA2O");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->quantity.array, &RunRecord::XMELT);
  EXPECT_EQ(x->quantity.index, 3);
  const NamedQuantity* v = find_record_quantity("VOXIDE_AL2O3");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->quantity.array, &RunRecord::VOXIDE);
  EXPECT_EQ(v->quantity.index, 5);
  EXPECT_EQ(find_record_quantity("XMELT"), nullptr);
  EXPECT_EQ(find_record_quantity("temp"), nullptr);
}

}  // namespace
}  // namespace dk
