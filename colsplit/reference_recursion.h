// Column-split solver: places one best path of the grid, one cell per
// anti-diagonal, in memory linear in N (Hirschberg's method on columns).
#pragma once

#include "colsplit/placed_path.h"
#include "core/task.h"

// fwdSum[r], r1 <= r <= r2: best sum from the rectangle's start cell to (r, m).
extern PathSum fwdSum[MAX_SIDE];
// bwdSum[r], r1 <= r <= r2: best sum from (r, m+1) to the rectangle's end cell.
extern PathSum bwdSum[MAX_SIDE];
// Working row of both sweeps, indexed by absolute column.
extern PathSum sweepRow[MAX_SIDE];

void sweepForward(int r1, int c1, int r2, int m);
void sweepBackward(int r1, int firstCol, int r2, int c2);

// Places a best path from (r1, c1) to (r2, c2) into pathCells; among tied
// crossings of the middle column the smallest row wins at every split. It
// sweeps about twice the rectangle's cells; placePath places the same path
// with about one sweep.
void solveRectangle(int r1, int c1, int r2, int c2);
