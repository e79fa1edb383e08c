// The task every korvel program solves: the parameters, the grid cell, the
// path sum and the weight function.
#pragma once

#include <cassert>
#include <cstdint>

// A grid position, 1-based, row first.
struct Cell {
    int row;
    int col;
};

// A sum of weights. A path of 2N-1 cells of weight below 2^31 stays below
// 2^63 for every N that fits in 32 bits, so no path sum overflows.
using PathSum = std::int64_t;

// Task parameters, read once by main and read-only afterwards.
extern int N;
extern int B;
extern int P;

// Weight of cell (i, j): ((i*B) XOR ((j+1)*B)) rem P in signed 64-bit
// arithmetic. For a grid cell both products have the sign of B (or are 0),
// so the XOR has a clear sign bit and the truncating remainder lies in
// 0 .. |P|-1; the assertion guards that argument.
inline int F(int i, int j, int B, int P)
{
    const std::int64_t a = std::int64_t{i} * B;
    const std::int64_t b = (std::int64_t{j} + 1) * B;
    const std::int64_t x = a ^ b;
    const int f = static_cast<int>(x % std::int64_t{P});
    assert(f >= 0);
    return f;
}
