#include <climits>
#include <cstdint>
#include <random>

#include <gtest/gtest.h>

#include "core/remainder.h"

namespace {

TEST(ReciprocalRemainder, MatchesTheDivisionAtTheExtremes)
{
    const std::uint64_t top = (std::uint64_t{1} << 63) - 1;
    const std::uint64_t divisors[] = {1, 2, 3, 5, 7, 10, 1000, 65535, 65536, 1000000007,
                                      (1u << 31) - 1, 1u << 31, (1u << 30) + 1, 641, 6700417};
    std::mt19937_64 random(20261218);
    for (std::uint64_t d : divisors) {
        const std::uint64_t m = reciprocalOf(d);
        // Dividends next to 0, next to 2^63, next to multiples of d, and random.
        std::uint64_t dividends[64] = {0, 1, 2, d - 1, d, d + 1, 2 * d - 1, 2 * d, top, top - 1, top - d,
                                       top / d * d, top / d * d - 1, top / 2 / d * d + d - 1};
        for (int k = 14; k < 64; ++k) dividends[k] = random() >> 1;
        for (std::uint64_t x : dividends) {
            ASSERT_EQ(remainderBy(x, d, m), x % d) << "x=" << x << " d=" << d;
        }
        for (int k = 0; k < 20000; ++k) {
            const std::uint64_t x = (random() >> 1) / d * d + (random() % 3) - 1;
            if (x > top) continue;
            ASSERT_EQ(remainderBy(x, d, m), x % d) << "x=" << x << " d=" << d;
        }
    }
}

} // namespace
