// The sizes of korvel-colsplit's arrays and the largest N it admits, apart
// from the arrays themselves, so that a program that only needs the limit
// (korvel-crosscheck, the tests) takes nothing else.
#pragma once

#include "sweep/sweep_limits.h"

// The largest N korvel-colsplit admits. The weight of a cell in column N
// takes N + 1, and the walk's tables, which use the vector kernels' weights
// unchecked, need every row and every column + 1 they see below
// EXACT_SWEEP_LIMIT. No array asks for less: none is indexed past N.
inline constexpr int COLSPLIT_MAX_N = EXACT_SWEEP_LIMIT - 2;
static_assert(COLSPLIT_MAX_N < EXACT_SWEEP_LIMIT && COLSPLIT_MAX_N + 1 < EXACT_SWEEP_LIMIT,
              "the vector kernels' weights are exact on every row and column of the largest grid");
// Entries of the arrays indexed by row or column, of which 0 .. N are used;
// the path's array has twice as many, for its 2N - 1 cells.
inline constexpr int MAX_SIDE = 65536;
static_assert(COLSPLIT_MAX_N < MAX_SIDE, "the arrays indexed by row or column hold entry N");
