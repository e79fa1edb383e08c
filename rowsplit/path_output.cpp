// The output lines of korvel-rowsplit. They live in the library rather than
// in main so that tests can watch, through a recording stream buffer, that
// every line is followed by its own flush.
#include <iostream>

#include "core/contract.h"
#include "rowsplit/solver.h"

void writeSum(PathSum sum)
{
    std::cout << sum << '\n' << flushLine;
}

void writePath()
{
    int j = 1;
    for (int r = 1; r <= N; ++r) {
        // Invariant: j is the column where the path enters row r, that is
        // lastCol[r-1], or 1 for the first row.
        while (j <= lastCol[r]) {
            std::cout << r << " " << j << '\n' << flushLine;
            ++j;
        }
        --j;
    }
}
