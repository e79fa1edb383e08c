// korvel-rowsplit: reads N B P, has the row-split solver find the best sum
// and a best path, and writes the sum, then the path. Every line is flushed
// as soon as it is complete.
#include "core/command_line.h"
#include "rowsplit/solver.h"
#include "sweep/kernel_choice.h"
#include "team/environment.h"
#include "team/parallel_sweep.h"
#include "team/thread_team.h"

namespace {

PathSum best = 0;

bool solveByRows(const char*, int threads)
{
    // The first split sweeps the whole grid, the largest pair of sweeps the
    // run has; when even that is too small to be shared, a team would only
    // cost its start and end.
    if (threads > 1 && static_cast<std::int64_t>(N) * N >= SHARED_SWEEP_CELLS) {
        startTeam(threads);
    }
    best = solveRows(1, N, 1, N);
    stopTeam();
    return true;
}

// std::cout stays synchronised with stdio, so a write that fails through the
// stream is seen by finishOutput.
void writeSumAndPath()
{
    writeSum(best);
    writePath();
}

constexpr ProgramInfo rowsplit = {
    .name = "korvel-rowsplit",
    .range = "1 .. 10000, in fixed memory: a peak resident set of about\n"
             "          3.7 MiB at N = 10000",
    .ties = "the best path whose cell on every anti-diagonal is lowest\n"
            "          (the smallest crossing column at every split)",
    .output = "every line flushed the moment it is complete",
    .otherFailure = nullptr,
    .readEnvironment = readSweepEnvironment,
    .maxThreads = MAX_TEAM,
    .listKernels = writeSupportedKernels,
    .reader = streamReader,
    .maxN = ROWSPLIT_MAX_N,
    .quietOutsideRange = false,
    .solve = solveByRows,
    .write = writeSumAndPath,
};

} // namespace

int main(int argc, char** argv)
{
    return runProgram(rowsplit, argc, argv);
}
