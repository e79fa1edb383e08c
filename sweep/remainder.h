// Remainder by the run-constant modulus through a precomputed reciprocal.
#pragma once

#include <cstdint>

// The high 64 bits of the 128-bit product a*b from 32-bit halves, for
// targets whose compiler has no 128-bit integer (32-bit ones). With
// a = a1*2^32 + a0 and b = b1*2^32 + b0 the product is
// a1*b1*2^64 + (a1*b0 + a0*b1)*2^32 + a0*b0; every partial product fits in
// 64 bits, and the middle sum gathers the carries out of the low half.
inline std::uint64_t multiplyHighPortable(std::uint64_t a, std::uint64_t b)
{
    const std::uint64_t a0 = a & 0xffffffffu, a1 = a >> 32;
    const std::uint64_t b0 = b & 0xffffffffu, b1 = b >> 32;
    const std::uint64_t low = a0 * b0;
    const std::uint64_t cross1 = a1 * b0 + (low >> 32);
    // Below 2^64: (2^32-1)^2 + 2*(2^32-1) = 2^64 - 1.
    const std::uint64_t cross2 = a0 * b1 + (cross1 & 0xffffffffu);
    return a1 * b1 + (cross1 >> 32) + (cross2 >> 32);
}

inline std::uint64_t multiplyHigh(std::uint64_t a, std::uint64_t b)
{
#ifdef __SIZEOF_INT128__
    __extension__ typedef unsigned __int128 Wide;
    return static_cast<std::uint64_t>((static_cast<Wide>(a) * b) >> 64);
#else
    return multiplyHighPortable(a, b);
#endif
}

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
    const std::uint64_t q = multiplyHigh(x, m);
    std::uint64_t r = x - q * d;
    if (r >= d) {
        r -= d;
    }
    return r;
}
