// Full-table solver: the best prefix sum of every cell of the grid in one
// (N+1) x (N+1) table, and a back-walk over it that prints a best path.
#pragma once

#include <span>

#include "core/task.h"
#include "fulltable/limits.h"

// bestSum[i][j], 1 <= i, j <= N: the largest weight sum of a down/right path
// from (1, 1) to (i, j), both ends included. Row 0 and column 0 stay 0 and
// stand for a missing predecessor. Every row is empty until sizeTable; each
// sized row views its own block of storage, released at the next sizing.
extern std::span<PathSum> bestSum[TABLE_ROWS];

// The cells of the path the back-walk found, by anti-diagonal, so the walk
// can go backwards and still print forwards without recursion.
extern Cell walkCells[2 * TABLE_ROWS];

// Gives rows 0 .. N fresh storage of exactly N+1 zero entries each, releasing
// what they held. Returns false, with every row empty, when the storage
// cannot be had; the failure is reported by the result alone, since under a
// tight address-space limit not even an exception object can be allocated.
bool sizeTable();

// Fills rows 1 .. N of the sized table and returns bestSum[N][N].
PathSum fillTable();

// Writes the cells of a best path from (1, 1) to (row, column) to standard
// output, one flushed line per cell, in path order. Among tied predecessors
// it takes the one above, so the printed path is the highest best path.
void printPath(int row, int column);
