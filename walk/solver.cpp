#include "walk/solver.h"

#include <algorithm>
#include <iostream>

#include "core/contract.h"

Cell walkPos = {1, 1};
PathSum suffixRows[2][SUFFIX_ROW_LEN];

void walkStep()
{
    const int u = walkPos.row;
    const int v = walkPos.col;

    // Nothing carries over from the previous step: column N+1 and the row
    // below the grid must read 0, and no weight is negative, so that 0 never
    // beats a real successor.
    std::fill(&suffixRows[0][0], &suffixRows[0][0] + 2 * SUFFIX_ROW_LEN, PathSum{0});
    for (int i = N; i >= u; --i) {
        PathSum* const row = suffixRows[i % 2];
        const PathSum* const below = suffixRows[(i + 1) % 2];
        // Invariant: row[j+1 .. N] holds S(i, .), below[j .. N] holds
        // S(i+1, .) (0 when i = N), row[N+1] is 0.
        for (int j = N; j >= v; --j) {
            const int w = F(i, j, B, P);
            const PathSum right = row[j + 1];
            const PathSum down = below[j];
            row[j] = w + std::max(right, down);
        }
    }

    if (u == 1 && v == 1) {
        std::cout << suffixRows[1][1] << '\n' << flushLine;
    }
    std::cout << u << ' ' << v << '\n' << flushLine;

    if (u == N) {
        walkPos = Cell{u, v + 1};
        return;
    }
    // In column N, right is the boundary 0 and never beats down.
    const PathSum right = suffixRows[u % 2][v + 1];
    const PathSum down = suffixRows[(u + 1) % 2][v];
    walkPos = right > down ? Cell{u, v + 1} : Cell{u + 1, v};
}
