// Walk-and-recompute solver: walks a best path forward from (1, 1), one cell
// per step, recomputing the best suffix sums of the remaining rectangle over
// two rolling rows before every move. Fixed memory, cubic time.
#pragma once

#include "core/task.h"
#include "walk/limits.h"

// The cell the walk stands on; (1, 1) from program start.
extern Cell walkPos;

// suffixRows[i % 2][j]: the best sum of a down/right path from (i, j) to
// (N, N), for the rows of the latest sweep. Grid row i always lives in buffer
// row i % 2.
extern PathSum suffixRows[2][SUFFIX_ROW_LEN];

// With walkPos = (u, v) inside the grid: recomputes the best suffix sums of
// rows u .. N, columns v .. N, writes the sum line (at (1, 1) only) and the
// line of (u, v), each flushed, and moves walkPos to the neighbour with the
// larger suffix sum: down on a tie, always right along row N.
void walkStep();
