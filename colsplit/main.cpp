// korvel-colsplit: reads N B P, places a best path with the column-split
// solver and writes the sum of the placed cells, then the cells. Output is
// buffered and leaves the process at exit.
#include <cinttypes>
#include <cstdio>

#include "colsplit/solver.h"
#include "core/contract.h"
#include "core/thread_team.h"

namespace {
constexpr const char* program = "korvel-colsplit";
}

int main()
{
    int threads = 1;
    if (!readThreadCount(program, threads)) {
        return 1;
    }
    if (!scanTriple(stdin, N, B, P)) {
        reportBadRead(program, "scanf(\"%d %d %d\", &N, &B, &P) == 3", "int main()");
        return 1;
    }
    if (!admitTask(program, COLSPLIT_MAX_N)) {
        return 1;
    }
    startTeam(threads);
    solveRectangleOnTeam(1, 1, N, N);
    stopTeam();

    // The printed sum is recomputed from the placed cells, never taken from
    // the sweeps, so it always matches the printed path.
    PathSum total = 0;
    for (int k = 0; k <= 2 * N - 2; ++k) {
        total += F(pathCells[k].row, pathCells[k].col, B, P);
    }
    std::printf("%" PRId64 "\n", total);
    for (int k = 0; k <= 2 * N - 2; ++k) {
        std::printf("%d %d\n", pathCells[k].row, pathCells[k].col);
    }
    return finishOutput(program);
}
