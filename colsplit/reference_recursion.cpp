#include "colsplit/reference_recursion.h"

#include <algorithm>

#include "team/parallel_sweep.h"

PathSum fwdSum[MAX_SIDE];
PathSum bwdSum[MAX_SIDE];
PathSum sweepRow[MAX_SIDE];

namespace {

// Each sweep leaves the sum at its last column of every row in fwdSum or
// bwdSum, through the sweep's lastOut.
SweepTask forwardTask(int r1, int c1, int r2, int m)
{
    // Only the rectangle's own columns are cleared: the zero boundary left
    // of column c1 is the kernel's, not an entry of sweepRow.
    std::fill(sweepRow + c1, sweepRow + m + 1, PathSum{0});
    return SweepTask{.i0 = r1,
                     .j0 = c1,
                     .s = +1,
                     .h = r2 - r1 + 1,
                     .w = m - c1 + 1,
                     .row = sweepRow + c1,
                     .lastOut = fwdSum + r1,
                     .lastOutRows = r2 - r1 + 1};
}

SweepTask backwardTask(int r1, int firstCol, int r2, int c2)
{
    std::fill(sweepRow + firstCol, sweepRow + c2 + 1, PathSum{0});
    return SweepTask{.i0 = r2,
                     .j0 = c2,
                     .s = -1,
                     .h = r2 - r1 + 1,
                     .w = c2 - firstCol + 1,
                     .row = sweepRow + c2,
                     .lastOut = bwdSum + r2,
                     .lastOutRows = r2 - r1 + 1};
}

// Every path leaves the middle column exactly once, by a right step in some
// row; the first row with the largest total wins the tie. Every total is at
// least 0, so the start value -1 is always replaced.
int crossingRow(int r1, int r2)
{
    PathSum best = -1;
    int cross = -1;
    for (int r = r1; r <= r2; ++r) {
        const PathSum s = fwdSum[r] + bwdSum[r];
        if (s > best) {
            best = s;
            cross = r;
        }
    }
    return cross;
}

} // namespace

void sweepForward(int r1, int c1, int r2, int m)
{
    const SweepTask task = forwardTask(r1, c1, r2, m);
    sweepAllOnTeam(&task, 1);
}

void sweepBackward(int r1, int firstCol, int r2, int c2)
{
    const SweepTask task = backwardTask(r1, firstCol, r2, c2);
    sweepAllOnTeam(&task, 1);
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
    const int cross = crossingRow(r1, r2);
    setCell(cross, m);
    setCell(cross, m + 1);
    // The sweeps' arrays are dead from here on, so the nested calls may
    // overwrite them.
    solveRectangle(r1, c1, cross, m);
    solveRectangle(cross, m + 1, r2, c2);
}
