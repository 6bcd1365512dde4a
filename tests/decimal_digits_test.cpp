#include "report/decimal_digits.h"

#include <gtest/gtest.h>

TEST(DecimalDigits, Placeholder) { EXPECT_EQ(dk::decimal_digits(1.0).f, 1); }
