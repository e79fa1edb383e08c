#include "fulltable/solver.h"

#include <iostream>

std::vector<PathSum> bestSum[TABLE_ROWS];

void sizeTable()
{
    for (int r = 0; r <= N; ++r) {
        bestSum[r] = std::vector<PathSum>(N + 1, PathSum{0});
    }
}

PathSum fillTable()
{
    // The zero row 0 and column 0 are never written: no weight is negative,
    // so a boundary 0 never beats a real predecessor and bestSum[1][1] comes
    // out as F(1, 1).
    for (int i = 1; i <= N; ++i) {
        for (int j = 1; j <= N; ++j) {
            const int w = F(i, j, B, P);
            const PathSum above = bestSum[i - 1][j];
            const PathSum left = bestSum[i][j - 1];
            bestSum[i][j] = (above >= left ? above : left) + w;
        }
    }
    return bestSum[N][N];
}

void printPath(int row, int column)
{
    if (row > 1 || column > 1) {
        // The fill stored the larger neighbour plus w, so this equality holds
        // exactly when the entry above is at least the entry to the left. In
        // column 1 the left entry is the boundary 0, so the walk never leaves
        // the grid; row 1 always continues to the left.
        const int w = F(row, column, B, P);
        if (row >= 2 && bestSum[row][column] == bestSum[row - 1][column] + w) {
            printPath(row - 1, column);
        } else {
            printPath(row, column - 1);
        }
    }
    std::cout << row << ' ' << column << '\n' << std::flush;
}
