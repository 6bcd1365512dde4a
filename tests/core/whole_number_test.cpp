// The readers of whole numbers on command lines and in tables: whole_number
// (core/number_text.h), and the count N of a range lin:A:B:N or log:A:B:N (core/axis.h),
// which is read with it. Every text that one of them may meet: signs, leading zeros,
// blanks, other number forms, the empty text and the limits of the integer types.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "core/axis.h"
#include "core/number_text.h"
#include "core/program_exit.h"

namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

struct WholeCase {
  const char* text;
  std::optional<std::uint64_t> value;  // nullopt: refused
};

TEST(WholeNumber, DecimalDigitsOnlyUpToTheLargestUnsignedSixtyFourBitInteger) {
  const WholeCase cases[] = {
      {"0", 0},
      {"7", 7},
      {"1234567890", 1234567890},
      // Leading zeros are digits like any other.
      {"007", 7},
      {"00", 0},
      {"0000000000000000000000000000018446744073709551615", kMax},
      {"18446744073709551615", kMax},
      // One beyond 2^64 - 1, and far beyond.
      {"18446744073709551616", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      // No sign, not even for zero.
      {"+7", std::nullopt},
      {"-7", std::nullopt},
      {"-0", std::nullopt},
      // Nothing around the digits: the callers trim the text where blanks are allowed.
      {"", std::nullopt},
      {" 7", std::nullopt},
      {"7 ", std::nullopt},
      {"\t7", std::nullopt},
      {"7\r", std::nullopt},
      // Other number forms.
      {"7.", std::nullopt},
      {"7.0", std::nullopt},
      {"1e3", std::nullopt},
      {"0x10", std::nullopt},
      {"1,000", std::nullopt},
      {"7a", std::nullopt},
      {"inf", std::nullopt},
  };
  for (const WholeCase& c : cases) {
    const std::optional<std::uint64_t> got = dk::whole_number(c.text);
    ASSERT_EQ(got.has_value(), c.value.has_value()) << "'" << c.text << "'";
    if (got) {
      EXPECT_EQ(*got, *c.value) << "'" << c.text << "'";
    }
  }
}

// The count of lin:1:2:N: accepted (the axis has N values), or refused with one of three
// messages.
constexpr const char* kAccepted = nullptr;
constexpr const char* kMalformed = "";  // "malformed values ...: expected v1,v2,... or ..."
struct CountCase {
  const char* count;
  std::uint64_t size;   // accepted: the axis's size
  const char* refusal;  // kAccepted, kMalformed or the end of the message about the count
};

TEST(RangeCount, DigitsOrANegativeNumberEachWithItsOwnMessage) {
  const char* const malformed = kMalformed;
  const CountCase cases[] = {
      {"1", 1, kAccepted},
      {"11", 11, kAccepted},
      {"011", 11, kAccepted},
      {"9223372036854775807", 9223372036854775807u, kAccepted},
      {"0000000000000000000009223372036854775807", 9223372036854775807u, kAccepted},
      // Fewer than one, the text quoted as given.
      {"0", 0, "must be at least 1, not 0"},
      {"000", 0, "must be at least 1, not 000"},
      {"-0", 0, "must be at least 1, not -0"},
      {"-3", 0, "must be at least 1, not -3"},
      {"-9223372036854775808", 0, "must be at least 1, not -9223372036854775808"},
      {"-9223372036854775809", 0, "must be at least 1, not -9223372036854775809"},
      {"-99999999999999999999999", 0, "must be at least 1, not -99999999999999999999999"},
      // Beyond the largest count: 2^63 - 1, whatever an unsigned integer could hold.
      {"9223372036854775808", 0, "is too large: at most 9223372036854775807"},
      {"18446744073709551615", 0, "is too large: at most 9223372036854775807"},
      {"18446744073709551616", 0, "is too large: at most 9223372036854775807"},
      {"99999999999999999999999", 0, "is too large: at most 9223372036854775807"},
      // Not a count.
      {"", 0, malformed},
      {"-", 0, malformed},
      {"+3", 0, malformed},
      {"--3", 0, malformed},
      {"- 3", 0, malformed},
      {" 3", 0, malformed},
      {"3 ", 0, malformed},
      {"3.0", 0, malformed},
      {"3.", 0, malformed},
      {"1e1", 0, malformed},
      {"0x3", 0, malformed},
      {"3a", 0, malformed},
      {"-3a", 0, malformed},
  };
  for (const CountCase& c : cases) {
    const std::string values = std::string("lin:1:2:") + c.count;
    const std::string option = "TEMP=" + values;
    const std::string head = "the count N of '" + values + "' in --set '" + option + "' ";
    try {
      const dk::Axis a = dk::Axis::parse(option);
      EXPECT_EQ(c.refusal, kAccepted) << option << ": accepted, size " << a.size();
      EXPECT_EQ(a.size(), c.size) << option;
    } catch (const dk::BadInput& e) {
      ASSERT_NE(c.refusal, kAccepted) << option << ": " << e.what();
      const std::string want =
          std::string(c.refusal).empty()
              ? "malformed values '" + values + "' in --set '" + option +
                    "': expected v1,v2,... or lin:A:B:N or log:A:B:N with numbers A, B and a "
                    "count N"
              : head + c.refusal;
      EXPECT_EQ(std::string(e.what()), want) << option;
    }
  }
  // The count is read before the ends are checked: too large a count is said even where an
  // end is not a number; fewer than one is said only for a range whose ends are numbers.
  struct Order {
    const char* values;
    const char* message_end;
  };
  const Order order[] = {
      {"log:x:2:99999999999999999999", "is too large: at most 9223372036854775807"},
      {"log:x:2:0", "with numbers A, B and a count N"},
      {"log:1:inf:0", "must be finite numbers"},
  };
  for (const Order& o : order) {
    try {
      dk::Axis::parse(std::string("PH2=") + o.values);
      ADD_FAILURE() << o.values << " accepted";
    } catch (const dk::BadInput& e) {
      EXPECT_TRUE(std::string(e.what()).ends_with(o.message_end)) << e.what();
    }
  }
}

}  // namespace
