// What the thread team costs: to start until every worker runs, to start
// and end, and to run one job, at team sizes the programs use. A shared run
// pays the start once, before its first shared sweep has all its members
// (korvel-colsplit's while its first members already sweep), and a job for
// every shared sweep.
#include <benchmark/benchmark.h>

#include <atomic>

#include "team/thread_team.h"

namespace {

std::atomic<int> joined{0};
int workers = 0;

void nothing(int) {}

// Member 0 stays in the job until every worker has joined it.
void everyoneJoins(int member)
{
    if (member != 0) {
        joined.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    while (joined.load(std::memory_order_relaxed) < workers) {
        cpuRelax();
    }
}

// Iterations are few and fixed: each start maps what the team needs, and a
// run of thousands would measure the system's bookkeeping of that instead.
// start is startTeam, or startTeamWithNextJob as korvel-colsplit starts its
// team: the first members are at work while the last are being started.
void BM_StartUntilEveryoneRuns(benchmark::State& state, void (*start)(int))
{
    const int members = static_cast<int>(state.range(0));
    for (auto _ : state) {
        joined.store(0, std::memory_order_relaxed);
        workers = members - 1;
        start(members);
        runOnTeam(everyoneJoins);
        state.PauseTiming();
        stopTeam();
        state.ResumeTiming();
    }
}
BENCHMARK_CAPTURE(BM_StartUntilEveryoneRuns, beforeTheJob, startTeam)
    ->Arg(2)->Arg(4)->Arg(8)->Arg(16)->Iterations(40)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_StartUntilEveryoneRuns, withTheJob, startTeamWithNextJob)
    ->Arg(16)->Iterations(40)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_StartAndStop(benchmark::State& state)
{
    const int members = static_cast<int>(state.range(0));
    for (auto _ : state) {
        startTeam(members);
        stopTeam();
    }
}
BENCHMARK(BM_StartAndStop)->Arg(2)->Arg(16)->Iterations(40)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_EmptyJob(benchmark::State& state)
{
    startTeam(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        runOnTeam(nothing);
    }
    stopTeam();
}
BENCHMARK(BM_EmptyJob)->Arg(2)->Arg(16)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
