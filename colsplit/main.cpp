// korvel-colsplit: reads N B P, places a best path with the column-split
// solver and writes the sum of the placed cells, then the cells. Output is
// buffered and leaves the process at exit.
#include "colsplit/solver.h"
#include "core/command_line.h"
#include "core/environment.h"
#include "core/thread_team.h"

namespace {

bool solveByColumns(const char*, int threads)
{
    startTeam(threads);
    solveRectangleOnTeam(1, 1, N, N);
    stopTeam();
    return true;
}

// The printed sum is recomputed from the placed cells, never taken from the
// sweeps, so it always matches the printed path.
void writePlacedPath()
{
    PathSum total = 0;
    for (int k = 0; k <= 2 * N - 2; ++k) {
        total += F(pathCells[k].row, pathCells[k].col, B, P);
    }
    writeAnswer(total);
}

constexpr ProgramInfo colsplit = {
    "korvel-colsplit",
    "1 .. 65534, in fixed memory (2.5 MiB)",
    "the best path whose cell on every anti-diagonal is highest\n"
    "          (the smallest crossing row at every split)",
    "buffered, written when the answer is complete",
    nullptr,
    readSweepEnvironment,
    scanfReader,
    COLSPLIT_MAX_N,
    false,
    solveByColumns,
    writePlacedPath,
};

} // namespace

int main(int argc, char** argv)
{
    return runProgram(colsplit, argc, argv);
}
