#include <climits>

#include <gtest/gtest.h>

#include "core/task.h"

namespace {

struct WeightCase {
    int i, j, b, p;
    int expected;
};

TEST(Weight, KnownValues)
{
    const WeightCase cases[] = {
        {1, 1, 1, 1000, 3},
        {1, 2, 1, 1000, 2},
        {2, 1, 1, 1000, 0},
        {2, 2, 1, 1000, 1},
        {1, 1, -5, 7, 6}, // (-5) XOR (-10) = 13
        {1, 2, 5, -7, 3}, // 5 XOR 15 = 10; the sign of P does not matter
        {1, 2, 5, 7, 3},
        // 3*2^31 + 3: the products must be formed at 64 bits without wrapping.
        {65534, 65534, INT_MAX, INT_MIN, 3},
        {1, 1, 0, 5, 0},
        {7, 9, 12345, 1, 0},
        {7, 9, 12345, -1, 0},
        // j + 1 is formed at 64 bits, so the last 32-bit column does not wrap.
        // 1 XOR 2^31 = 2^31 + 1, which leaves 2 modulo 2^31 - 1.
        {1, INT_MAX, 1, INT_MAX, 2},
    };
    for (const WeightCase& c : cases) {
        EXPECT_EQ(F(c.i, c.j, c.b, c.p), c.expected) << "F(" << c.i << ", " << c.j << ", " << c.b << ", " << c.p << ")";
    }
}

TEST(Weight, NegativeModulusGivesTheSameWeights)
{
    for (int b : {1, -1, 5, -5, 77777, INT_MAX, INT_MIN}) {
        for (int p : {2, 7, 1000, 1000000007, INT_MAX}) {
            for (int i = 1; i <= 12; ++i) {
                for (int j = 1; j <= 12; ++j) {
                    const int f = F(i, j, b, p);
                    ASSERT_EQ(F(i, j, b, -p), f);
                    ASSERT_GE(f, 0);
                    ASSERT_LT(f, p);
                }
            }
        }
    }
}

TEST(Weight, WeightsOfTheExampleGrid)
{
    const int expected[3][3] = {{3, 2, 1}, {0, 1, 2}, {1, 0, 3}};
    for (int i = 1; i <= 3; ++i) {
        for (int j = 1; j <= 3; ++j) {
            EXPECT_EQ(F(i, j, 1, 4), expected[i - 1][j - 1]);
        }
    }
}

// The assertion stays in every build type: a cell outside the grid whose
// XOR is negative must stop the process with the assertion's diagnostic.
TEST(WeightDeathTest, NegativeWeightTripsTheAssertion)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(F(-1, 1, 1, 1000), "int F\\(int, int, int, int\\).*f >= 0");
}

} // namespace
