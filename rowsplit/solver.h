// Row-split solver: finds the best sum and one best path of the grid in
// memory linear in N (Hirschberg's method on rows). The sum comes out of the
// recursion; the path is kept as one end column per row.
#pragma once

#include "core/task.h"
#include "rowsplit/limits.h"

// Pairs of rolling rows, indexed by slot (grid row mod 2), then absolute
// column. fwdRows serves the sweep from a rectangle's start cell, bwdRows the
// sweep from its end cell.
extern PathSum fwdRows[2][ROW_LEN];
extern PathSum bwdRows[2][ROW_LEN];
// lastCol[r]: column of the path's last cell in row r, where it steps down
// (or, in the rectangle's last row, its end column).
extern int lastCol[ROW_LEN];

// Best sums between (i0, j0) and (i1, j) for every j from j0 to j1, left in
// slot i1 mod 2 of rows. Both ranges must run the same way: i0 <= i1 and
// j0 <= j1 sweeps from the upper left, anything else from the lower right.
void sweep(int i0, int i1, int j0, int j1, PathSum (&rows)[2][ROW_LEN]);
// Column in c1 .. c2 where fwdRows' row mf plus bwdRows' row mb is largest;
// the smallest such column on a tie.
int crossColumn(int mf, int mb, int c1, int c2);
// Best sum from (r1, c1) to (r2, c2) inside the rectangle; sets lastCol[r1 ..
// r2] to the path that, among the best, leaves every row at the smallest
// column. Touches no other entry of lastCol.
PathSum solveRows(int r1, int r2, int c1, int c2);

// Output through std::cout, every line flushed the moment it is complete so a
// reader on a pipe sees the lines one by one.
// The sum line.
void writeSum(PathSum sum);
// The 2N-1 cell lines of the path recorded in lastCol[1 .. N].
void writePath();
