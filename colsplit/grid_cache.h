// The path korvel-colsplit prints, found with little more than one
// evaluation of each cell. One forward sweep over the rectangle keeps the
// best sums from its start cell along a grid of rows and columns, which cut
// it into at most GRID_K x GRID_K blocks. The path is then walked back from
// the end cell, block by block: each block is swept again from its kept top
// row and left column, but only up to the row and column where the walk
// enters it, and the walk goes on from where it leaves the block. A large
// block is treated the same way inside; a small one is walked in a table of
// its sums.
//
// The walk steps up whenever the best sum above is at least the best sum to
// the left, and left along the start row. That is the best path whose cell
// on every anti-diagonal is highest, the one solveRectangle places.
#pragma once

#include "core/task.h"

// At most this many blocks across and down a rectangle.
inline constexpr int GRID_K = 16;

// Places into pathCells, at anti-diagonals r1+c1-2 .. r2+c2-2, the cells of
// the best path from (r1, c1) to (r2, c2) that solveRectangle places. Uses
// the thread team for the sweeps that repay it, when one is started, and
// walks by stages (colsplit/staged_walk.h) where the rules say so.
void placePath(int r1, int c1, int r2, int c2);

// placePath over the whole grid, on a team of that many members (the main
// thread included) when the grid is large enough to repay starting them.
// The team is left started, its workers asleep, for the process to end.
void solveGrid(int threads);
