// The size of korvel-slow's buffer rows and the largest N it admits, apart
// from the buffers themselves.
#pragma once

// A buffer row holds columns 0 .. N+1, so it serves N up to
// SUFFIX_ROW_LEN - 2; the program admits only N <= WALK_MAX_N.
inline constexpr int SUFFIX_ROW_LEN = 10002;
inline constexpr int WALK_MAX_N = 1000;
