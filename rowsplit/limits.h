// The size of korvel-rowsplit's arrays and the largest N it admits, apart
// from the arrays themselves.
#pragma once

// The rolling rows also hold the zero boundary columns 0 and N+1, so N may be
// at most ROW_LEN - 2.
inline constexpr int ROW_LEN = 10002;
// The largest N korvel-rowsplit admits.
inline constexpr int ROWSPLIT_MAX_N = ROW_LEN - 2;
