#include "colsplit/solver.h"

#include <algorithm>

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
    // sweepRow[c1-1] is never written below: it is the zero left boundary,
    // which acts as minus infinity because no weight is negative.
    for (int r = r1; r <= r2; ++r) {
        // Invariant: sweepRow[c1 .. j-1] holds row r, sweepRow[j .. m] row r-1.
        for (int j = c1; j <= m; ++j) {
            sweepRow[j] = F(r, j, B, P) + std::max(sweepRow[j - 1], sweepRow[j]);
        }
        fwdSum[r] = sweepRow[m];
    }
}

void sweepBackward(int r1, int d, int r2, int c2)
{
    std::fill(sweepRow + d, sweepRow + c2 + 2, PathSum{0});
    // sweepRow[c2+1] stays the zero right boundary.
    for (int r = r2; r >= r1; --r) {
        // Invariant: sweepRow[j+1 .. c2] holds row r, sweepRow[d .. j] row r+1.
        for (int j = c2; j >= d; --j) {
            sweepRow[j] = F(r, j, B, P) + std::max(sweepRow[j], sweepRow[j + 1]);
        }
        bwdSum[r] = sweepRow[d];
    }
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
