// korvel-colsplit: reads N B P, places a best path with the grid cache (the
// path the column-split recursion places, with about half the sweeping) and
// writes the sum of the placed cells, then the cells. Output is buffered and
// leaves the process at exit.
#include <cstdio>

#include "colsplit/answer_on_team.h"
#include "colsplit/grid_cache.h"
#include "colsplit/phase_times.h"
#include "colsplit/placed_path.h"
#include "core/command_line.h"
#include "sweep/kernel_choice.h"
#include "sweep/strip_sweep.h"
#include "team/environment.h"
#include "team/thread_team.h"

namespace {

bool solveByColumns(const char*, int threads)
{
    solveGrid(threads);
    return true;
}

// The printed sum is recomputed from the placed cells, never taken from the
// sweeps, so it always matches the printed path.
void writePlacedPath()
{
    if (!writeAnswerOnTeam()) {
        PathSum total = 0;
        for (int k = 0; k <= 2 * N - 2; ++k) {
            total += F(pathCells[k].row, pathCells[k].col, B, P);
        }
        writeAnswer(total);
    }
    // Only a benchmark build times the phases or counts the cells.
    if (const SolvePhases phases = solvePhases(); phases.walk >= 0) {
        std::fprintf(stderr, "korvel-colsplit: team start %.3f ms, whole-grid sweep %.3f ms, walk back %.3f ms\n",
                     phases.start, phases.sweep, phases.walk);
    }
    if (const long long cells = sweptCells(); cells >= 0) {
        std::fprintf(stderr, "korvel-colsplit: %lld cells swept, %.4f N^2\n", cells,
                     static_cast<double>(cells) / (static_cast<double>(N) * N));
    }
}

constexpr ProgramInfo colsplit = {
    .name = "korvel-colsplit",
    .range = "1 .. 65534, in fixed memory: a peak resident set of about\n"
             "          20 MiB at N = 65534",
    .ties = "the best path whose cell on every anti-diagonal is highest\n"
            "          (walked back from (N, N), up wherever the best sum above is\n"
            "          at least the one to the left)",
    .output = "buffered, written when the answer is complete",
    .otherFailure = nullptr,
    .readEnvironment = readSweepEnvironment,
    .maxThreads = MAX_TEAM,
    .listKernels = writeSupportedKernels,
    .reader = scanfReader,
    .maxN = COLSPLIT_MAX_N,
    .quietOutsideRange = false,
    .solve = solveByColumns,
    .write = writePlacedPath,
};

} // namespace

int main(int argc, char** argv)
{
    return runProgram(colsplit, argc, argv);
}
