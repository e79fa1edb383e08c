// korvel-rowsplit: reads N B P, has the row-split solver find the best sum
// and a best path, and writes the sum, then the path. Every line is flushed
// as soon as it is complete.
#include <iostream>

#include "core/contract.h"
#include "core/thread_team.h"
#include "rowsplit/solver.h"

namespace {
constexpr const char* program = "korvel-rowsplit";
}

// std::cout stays synchronised with stdio, so a write that fails through the
// stream is seen by finishOutput.
int main()
{
    int threads = 1;
    if (!readThreadCount(program, threads)) {
        return 1;
    }
    if (!(std::cin >> N >> B >> P)) {
        reportBadRead(program, "std::cin >> N >> B >> P", "int main()");
        return 1;
    }
    if (!admitTask(program, ROWSPLIT_MAX_N)) {
        return 1;
    }
    startTeam(threads);
    const PathSum best = solveRows(1, N, 1, N);
    stopTeam();
    writeSum(best);
    writePath();
    return finishOutput(program);
}
