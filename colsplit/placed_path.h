// The path korvel-colsplit places, one cell per anti-diagonal, and its
// output: shared by the grid cache, the column-split recursion and main.
#pragma once

#include <cstddef>

#include "colsplit/limits.h"
#include "core/task.h"

// pathCells[k]: the path's cell on anti-diagonal k = row + col - 2.
extern Cell pathCells[2 * MAX_SIDE];

// Places (r, j) as the path's cell on its anti-diagonal.
void setCell(int r, int j);
// Writes the sum line and then the cell lines of pathCells[0 .. 2N-2] to
// standard output, through its buffer.
void writeAnswer(PathSum total);

// The most bytes a cell line takes: a row and a column of the grid, of at
// most five digits each, a blank and a newline.
inline constexpr int CELL_LINE_CHARS = 12;
static_assert(MAX_SIDE <= 99999, "a cell's numbers have at most five digits");
// The cell lines of pathCells[k0 .. k1-1] (k0 < k1), the bytes writeAnswer
// writes for them, into text, which has room for CELL_LINE_CHARS a cell;
// returns how many bytes they take.
std::size_t formatCellLines(int k0, int k1, char* text);
// writeAnswer with the cell lines formatted already: the sum line, then
// text[q][0 .. sizes[q]-1] for q = 0 .. count-1.
void writeAnswer(PathSum total, const char* const* text, const std::size_t* sizes, int count);
