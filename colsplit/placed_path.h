// The path korvel-colsplit places, one cell per anti-diagonal, and its
// output: shared by the grid cache, the column-split recursion and main.
#pragma once

#include "colsplit/limits.h"
#include "core/task.h"

// pathCells[k]: the path's cell on anti-diagonal k = row + col - 2.
extern Cell pathCells[2 * MAX_SIDE];

// Places (r, j) as the path's cell on its anti-diagonal.
void setCell(int r, int j);
// Writes the sum line and then the cell lines of pathCells[0 .. 2N-2] to
// standard output, through its buffer.
void writeAnswer(PathSum total);
