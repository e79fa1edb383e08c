// The sizes of korvel-colsplit's arrays and the largest N it admits, apart
// from the arrays themselves, so that a program that only needs the limit
// (korvel-crosscheck, the tests) takes nothing else.
#pragma once

// The working row must hold entry N+1, so N may be at most MAX_SIDE - 2.
inline constexpr int MAX_SIDE = 65536;
// The largest N korvel-colsplit admits.
inline constexpr int COLSPLIT_MAX_N = MAX_SIDE - 2;
