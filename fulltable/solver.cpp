#include "fulltable/solver.h"

#include <cstdlib>
#include <iostream>

#include "core/contract.h"

std::span<PathSum> bestSum[TABLE_ROWS];
Cell walkCells[2 * TABLE_ROWS];

namespace {

void releaseTable()
{
    for (std::span<PathSum>& row : bestSum) {
        std::free(row.data());
        row = {};
    }
}

} // namespace

bool sizeTable()
{
    releaseTable();
    const auto width = static_cast<std::size_t>(N) + 1;
    for (int r = 0; r <= N; ++r) {
        auto* const storage = static_cast<PathSum*>(std::calloc(width, sizeof(PathSum)));
        if (storage == nullptr) {
            releaseTable();
            return false;
        }
        bestSum[r] = std::span<PathSum>(storage, width);
    }
    return true;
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
    // The walk runs backwards from (row, column) and stores each cell at its
    // anti-diagonal; a recursive walk would print in order by itself but
    // needs 2N-1 frames, more than a small stack holds at N = 10001.
    int i = row;
    int j = column;
    const int last = row + column - 2;
    for (int k = last; k > 0; --k) {
        walkCells[k] = Cell{i, j};
        // The fill stored the larger neighbour plus w, so this equality holds
        // exactly when the entry above is at least the entry to the left. In
        // column 1 the left entry is the boundary 0, so the walk never leaves
        // the grid; row 1 always continues to the left.
        const int w = F(i, j, B, P);
        if (i >= 2 && bestSum[i][j] == bestSum[i - 1][j] + w) {
            --i;
        } else {
            --j;
        }
    }
    walkCells[0] = Cell{i, j};
    for (int k = 0; k <= last; ++k) {
        std::cout << walkCells[k].row << ' ' << walkCells[k].col << '\n' << flushLine;
    }
}
