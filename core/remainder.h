// Remainder by the run-constant modulus through a precomputed reciprocal.
#pragma once

#include <cstdint>

__extension__ typedef unsigned __int128 Wide;

// m = floor((2^64 - 1) / d) for a divisor d in 1 .. 2^31. For a dividend
// x < 2^63 the high half q of x*m satisfies x/d - x/2^64 < q + 1 and
// q <= x/d, and x/2^64 < 1/2, so q is floor(x/d) or one less: x - q*d lies
// in 0 .. 2d-1 and a single conditional subtraction makes it exact.
inline std::uint64_t reciprocalOf(std::uint64_t d)
{
    return ~std::uint64_t{0} / d;
}

inline std::uint64_t remainderBy(std::uint64_t x, std::uint64_t d, std::uint64_t m)
{
    const auto q = static_cast<std::uint64_t>((static_cast<Wide>(x) * m) >> 64);
    std::uint64_t r = x - q * d;
    if (r >= d) {
        r -= d;
    }
    return r;
}
