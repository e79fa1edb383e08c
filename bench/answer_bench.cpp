// What korvel-colsplit's answer costs to write once its path is placed: the
// sum of the placed cells' weights and the cell lines, on one thread
// (writeAnswer) and worked out in pieces by a team (writeAnswerOnTeam), for
// a path of N = 16385, the shortest the team writes, and of the largest
// grid. Standard output goes to /dev/null while they are written, so that
// the bytes cost no more than a buffer's copy, and comes back for the
// benchmark's report.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>

#include <fcntl.h>
#include <unistd.h>

#include "colsplit/answer_on_team.h"
#include "colsplit/placed_path.h"
#include "team/thread_team.h"

namespace {

// A path of the whole grid that turns at random.
void placeTurningPath(int n)
{
    N = n;
    B = 2147483647;
    P = 1000000007;
    std::mt19937 random(1);
    Cell walked{1, 1};
    for (int k = 0; k <= 2 * N - 2; ++k) {
        if (k > 0) {
            (walked.row < N && (walked.col == N || random() % 2 == 0) ? walked.row : walked.col) += 1;
        }
        pathCells[k] = walked;
    }
}

// members 1: what korvel-colsplit writes on one thread.
void BM_WriteAnswer(benchmark::State& state)
{
    placeTurningPath(static_cast<int>(state.range(0)));
    const int members = static_cast<int>(state.range(1));
    std::fflush(stdout);
    const int null = open("/dev/null", O_WRONLY);
    const int saved = dup(1);
    if (null < 0 || saved < 0 || dup2(null, 1) < 0) {
        state.SkipWithError("standard output could not be sent to /dev/null");
        return;
    }
    startTeam(members);
    for (auto _ : state) {
        if (!writeAnswerOnTeam()) {
            PathSum total = 0;
            for (int k = 0; k <= 2 * N - 2; ++k) {
                total += F(pathCells[k].row, pathCells[k].col, B, P);
            }
            writeAnswer(total);
        }
        std::fflush(stdout);
    }
    stopTeam();
    dup2(saved, 1);
    close(saved);
    close(null);
}
BENCHMARK(BM_WriteAnswer)
    ->ArgsProduct({{16385, 65534}, {1, 4, 15}})
    ->ArgNames({"N", "members"})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
