#include "colsplit/solver.h"

#include <algorithm>

#include "core/strip_sweep.h"

Cell pathCells[2 * MAX_SIDE];
PathSum fwdSum[MAX_SIDE];
PathSum bwdSum[MAX_SIDE];
PathSum sweepRow[MAX_SIDE];

void setCell(int r, int j)
{
    pathCells[r + j - 2] = Cell{r, j};
}

void sweepForward(int r1, int c1, int r2, int m)
{
    std::fill(sweepRow + (c1 - 1), sweepRow + m + 1, PathSum{0});
    // sweepRow[c1-1] is never written: it is the zero left boundary, which
    // acts as minus infinity because no weight is negative. Row r then ends
    // as the best sums from (r1, c1) to (r, c1 .. m).
    sweepStrip(r1, c1, +1, r2 - r1 + 1, m - c1 + 1, sweepRow + c1, fwdSum + r1);
}

void sweepBackward(int r1, int d, int r2, int c2)
{
    std::fill(sweepRow + d, sweepRow + c2 + 2, PathSum{0});
    // sweepRow[c2+1] stays the zero right boundary; row r ends as the best
    // sums from (r, d .. c2) to (r2, c2).
    sweepStrip(r2, c2, -1, r2 - r1 + 1, c2 - d + 1, sweepRow + c2, bwdSum + r2);
}

void solveRectangle(int r1, int c1, int r2, int c2)
{
    if (r1 == r2) {
        for (int j = c1; j <= c2; ++j) {
            setCell(r1, j);
        }
        return;
    }
    if (c1 == c2) {
        for (int r = r1; r <= r2; ++r) {
            setCell(r, c1);
        }
        return;
    }
    const int m = (c1 + c2) / 2;
    sweepForward(r1, c1, r2, m);
    sweepBackward(r1, m + 1, r2, c2);

    // Every path leaves column m exactly once, by a right step in some row;
    // the first row with the largest total wins the tie. Every total is at
    // least 0, so the start value -1 is always replaced.
    PathSum best = -1;
    int cross = -1;
    for (int r = r1; r <= r2; ++r) {
        const PathSum s = fwdSum[r] + bwdSum[r];
        if (s > best) {
            best = s;
            cross = r;
        }
    }
    setCell(cross, m);
    setCell(cross, m + 1);
    // The sweeps' arrays are dead from here on, so the nested calls may
    // overwrite them.
    solveRectangle(r1, c1, cross, m);
    solveRectangle(cross, m + 1, r2, c2);
}
