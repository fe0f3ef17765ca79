// The game's 32-bit figures held at their limits, at and around each limit.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "game/common.h"

namespace {

TEST(SaturatingAdd, HoldsAtTheLimitsAndIsExactBetween) {
    struct Case {
        const char* what;
        int32_t a;
        // The second operand is 64 bits wide because the negated lowest amount, 2147483648, does
        // not fit in 32.
        int64_t b;
        int32_t sum;
    };
    const Case cases[] = {
        {"plain sum", 40, 2, 42},
        {"reaching the top exactly", INT32_MAX - 1, 1, INT32_MAX},
        {"one past the top", INT32_MAX, 1, INT32_MAX},
        {"far past the top", INT32_MAX, int64_t{INT32_MAX} * 4, INT32_MAX},
        {"reaching the bottom exactly", INT32_MIN + 1, -1, INT32_MIN},
        {"one past the bottom", INT32_MIN, -1, INT32_MIN},
        // A spend of the lowest price, taken off as -int64_t(amount).
        {"taking off the lowest amount", 0, -int64_t{INT32_MIN}, INT32_MAX},
        {"back from the bottom", INT32_MIN, int64_t{INT32_MAX} + 1, 0},
    };
    // The last row shows that the sum is clamped and not the operand: -2147483648 + 2147483648 is
    // 0, while an operand cut to 2147483647 first would give -1.
    for (const Case& c : cases) EXPECT_EQ(game::SaturatingAdd(c.a, c.b), c.sum) << c.what;
}

TEST(Saturate, DoubledFiguresStopAtTheLimits) {
    // The doubling happens in 64 bits, giving 4294967294, and only the result is clamped. Doubled
    // in 32 bits it would overflow before Saturate saw it.
    EXPECT_EQ(game::Saturate(int64_t{INT32_MAX} * 2), INT32_MAX);
    EXPECT_EQ(game::Saturate(int64_t{INT32_MIN} * 2), INT32_MIN);
    EXPECT_EQ(game::Saturate(int64_t{123456789} * 2), 246913578);
    EXPECT_EQ(game::Saturate(INT64_MIN), INT32_MIN);
}

}  // namespace
