#include <climits>
#include <cstdint>
#include <random>

#include <gtest/gtest.h>

#include "sweep/remainder.h"

namespace {

TEST(ReciprocalRemainder, MatchesTheDivisionAtTheExtremes)
{
    const std::uint64_t top = (std::uint64_t{1} << 63) - 1;
    const std::uint64_t divisors[] = {
        1, 2, 3, 5, 7, 10, 1000, 65535, 65536, 1000000007, (1u << 31) - 1, 1u << 31, (1u << 30) + 1, 641, 6700417};
    std::mt19937_64 random(20261218);
    for (std::uint64_t d : divisors) {
        const std::uint64_t m = reciprocalOf(d);
        // Dividends next to 0, next to 2^63, next to multiples of d, and random.
        std::uint64_t dividends[64] = {
            0,     1,   2,       d - 1,   d,           d + 1,           2 * d - 1,
            2 * d, top, top - 1, top - d, top / d * d, top / d * d - 1, top / 2 / d * d + d - 1};
        for (int k = 14; k < 64; ++k) {
            dividends[k] = random() >> 1;
        }
        for (std::uint64_t x : dividends) {
            ASSERT_EQ(remainderBy(x, d, m), x % d) << "x=" << x << " d=" << d;
        }
        for (int k = 0; k < 20000; ++k) {
            const std::uint64_t x = (random() >> 1) / d * d + (random() % 3) - 1;
            if (x > top) {
                continue;
            }
            ASSERT_EQ(remainderBy(x, d, m), x % d) << "x=" << x << " d=" << d;
        }
    }
}

// The 32-bit targets' high multiply, against products worked by hand and,
// where the compiler has one, the 128-bit integer.
TEST(ReciprocalRemainder, HighMultiplyWithoutWideIntegers)
{
    const std::uint64_t all = ~std::uint64_t{0};
    struct Case {
        std::uint64_t a, b, high;
    };
    const Case cases[] = {
        {0, all, 0},
        {1, all, 0},
        {2, all, 1},
        {all, all, all - 1},
        {std::uint64_t{1} << 32, std::uint64_t{1} << 32, 1},
        {std::uint64_t{1} << 63, 2, 1},
        {0xffffffffu, 0xffffffffu, 0},
        // (2^32 + 1)(2^32 - 1) = 2^64 - 1: every carry of the low half stops
        // one short of the high half.
        {(std::uint64_t{1} << 32) + 1, 0xffffffffu, 0},
        {(std::uint64_t{1} << 32) + 1, (std::uint64_t{1} << 32) + 1, 1},
        {all, 0xffffffffu, 0xfffffffeu},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(multiplyHighPortable(c.a, c.b), c.high) << c.a << " * " << c.b;
        EXPECT_EQ(multiplyHigh(c.a, c.b), c.high) << c.a << " * " << c.b;
    }
#ifdef __SIZEOF_INT128__
    __extension__ typedef unsigned __int128 Wide;
    std::mt19937_64 random(20261219);
    for (int k = 0; k < 100000; ++k) {
        // Random bits, and words with long runs of ones, where carries travel.
        std::uint64_t a = random(), b = random();
        if (k % 2) {
            a |= all << (random() % 64);
            b |= all >> (random() % 64);
        }
        ASSERT_EQ(multiplyHighPortable(a, b), static_cast<std::uint64_t>((static_cast<Wide>(a) * b) >> 64))
            << a << " * " << b;
    }
#endif
}

} // namespace
