#include "rowsplit/solver.h"

#include "sweep/strip_sweep.h"
#include "team/parallel_sweep.h"

PathSum fwdRows[2][ROW_LEN];
PathSum bwdRows[2][ROW_LEN];
int lastCol[ROW_LEN];

namespace {

struct SweepShape {
    int s, h, w;
    PathSum* last;     // slot of the last row, i1 mod 2
    PathSum* previous; // the other slot: the row before, or the zero row before the first
};

SweepShape shapeOf(int i0, int i1, int j0, int j1, PathSum (&rows)[2][ROW_LEN])
{
    const int s = i0 <= i1 && j0 <= j1 ? 1 : -1;
    return SweepShape{s, (i1 - i0) * s + 1, (j1 - j0) * s + 1, rows[i1 & 1], rows[(i1 - s) & 1]};
}

// Clears what the sweep starts from and returns the sweep of all its rows
// but the last, into the slot before the last one's (empty for one row).
SweepTask startSweep(int i0, int i1, int j0, int j1, PathSum (&rows)[2][ROW_LEN])
{
    const SweepShape q = shapeOf(i0, i1, j0, j1, rows);
    // The zero row before the first one and the zero column before the first
    // one stand for cells outside the rectangle; no weight is negative, so
    // they act as minus infinity. Only entries written here are read, so
    // whatever the rows held before does not matter.
    for (int j = j0; j != j1 + q.s; j += q.s) {
        q.previous[j] = 0;
    }
    q.last[j0 - q.s] = 0;
    q.previous[j0 - q.s] = 0;
    return SweepTask{.i0 = i0, .j0 = j0, .s = q.s, .h = q.h - 1, .w = q.w, .row = q.previous + j0};
}

// The last row starts from a copy of the row before it, so both slots end
// as a row-by-row sweep leaves them.
void endSweep(int i0, int i1, int j0, int j1, PathSum (&rows)[2][ROW_LEN])
{
    const SweepShape q = shapeOf(i0, i1, j0, j1, rows);
    for (int j = j0; j != j1 + q.s; j += q.s) {
        q.last[j] = q.previous[j];
    }
    sweepRectangle(i1, j0, q.s, 1, q.w, q.last + j0, nullptr);
}

} // namespace

void sweep(int i0, int i1, int j0, int j1, PathSum (&rows)[2][ROW_LEN])
{
    const SweepTask task = startSweep(i0, i1, j0, j1, rows);
    sweepWhereItPays(&task, 1);
    endSweep(i0, i1, j0, j1, rows);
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
        // The two sweeps touch different rows, so they may run at once.
        const SweepTask both[] = {startSweep(r1, m, c1, c2, fwdRows), startSweep(r2, m + 1, c2, c1, bwdRows)};
        sweepWhereItPays(both, 2);
        endSweep(r1, m, c1, c2, fwdRows);
        endSweep(r2, m + 1, c2, c1, bwdRows);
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
