// The size of korvel-dummy's table of rows and the largest N it admits,
// apart from the table itself.
#pragma once

// Rows 0 .. N of the table must exist, so N may be at most TABLE_ROWS - 1.
inline constexpr int TABLE_ROWS = 10002;
// The largest N korvel-dummy admits.
inline constexpr int DUMMY_MAX_N = TABLE_ROWS - 1;
