#include "rowsplit/solver.h"

#include "core/parallel_sweep.h"
#include "core/strip_sweep.h"

PathSum fwdRows[2][ROW_LEN];
PathSum bwdRows[2][ROW_LEN];
int lastCol[ROW_LEN];

void sweep(int i0, int i1, int j0, int j1, PathSum (&rows)[2][ROW_LEN])
{
    const int s = i0 <= i1 && j0 <= j1 ? 1 : -1;
    const int h = (i1 - i0) * s + 1;
    const int w = (j1 - j0) * s + 1;
    // Grid row i lives in slot i mod 2: the last row ends in `last`, the one
    // before it (or the zero row before the first) in `previous`.
    PathSum* last = rows[i1 & 1];
    PathSum* previous = rows[(i1 - s) & 1];
    // The zero row before the first one and the zero column before the first
    // one stand for cells outside the rectangle; no weight is negative, so
    // they act as minus infinity. Only entries written here are read, so
    // whatever the rows held before does not matter.
    for (int j = j0; j != j1 + s; j += s) {
        previous[j] = 0;
    }
    last[j0 - s] = 0;
    if (h >= 2) {
        previous[j0 - s] = 0;
        sweepStripParallel(i0, j0, s, h - 1, w, previous + j0, nullptr);
    }
    // The last row starts from a copy of the row before it, so both slots
    // end as a row-by-row sweep leaves them.
    for (int j = j0; j != j1 + s; j += s) {
        last[j] = previous[j];
    }
    sweepStrip(i1, j0, s, 1, w, last + j0, nullptr);
}

int crossColumn(int mf, int mb, int c1, int c2)
{
    const PathSum* fromStart = fwdRows[mf & 1];
    const PathSum* toEnd = bwdRows[mb & 1];
    int best = c1;
    // Strictly greater: the first column with the largest total keeps it.
    for (int j = c1 + 1; j <= c2; ++j) {
        if (fromStart[j] + toEnd[j] > fromStart[best] + toEnd[best]) {
            best = j;
        }
    }
    return best;
}

PathSum solveRows(int r1, int r2, int c1, int c2)
{
    PathSum total = 0;
    // Invariant: total is the sum of the chosen path's cells in the rows
    // already settled, those above r1; the rest of the path runs from
    // (r1, c1) to (r2, c2).
    while (r1 != r2) {
        const int m = (r1 + r2) / 2;
        sweep(r1, m, c1, c2, fwdRows);
        sweep(r2, m + 1, c2, c1, bwdRows);
        // Every path steps down from row m to row m+1 exactly once; the
        // rolling rows are dead after this, so the nested call may reuse them.
        const int h = crossColumn(m, m + 1, c1, c2);
        total += solveRows(r1, m, c1, h);
        r1 = m + 1;
        c1 = h;
    }
    for (int j = c1; j <= c2; ++j) {
        total += F(r1, j, B, P);
    }
    lastCol[r1] = c2;
    return total;
}
