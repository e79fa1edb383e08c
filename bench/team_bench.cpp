// What the thread team costs: to start until every worker runs, to start
// and end, and to run one job, at team sizes the programs use; and what its
// waits are measured against: a pause, a yield of the CPU, and the wake of
// a thread that sleeps. A shared run pays the start once, before its first
// shared sweep has all its members (korvel-colsplit's while its first
// members already sweep), and a job for every shared sweep.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include <sched.h>

#include "team/thread_team.h"

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<int> joined{0};
int workers = 0;
// When each member arrived in the job, for the start's benchmarks.
Clock::time_point arrivedAt[MAX_TEAM];

void nothing(int) {}

// Member 0 stays in the job until every worker has joined it, busy as it
// is while it sweeps the first tiles, so that a worker left behind it on
// its CPU shows as a late arrival.
void everyoneJoins(int member)
{
    arrivedAt[member] = Clock::now();
    if (member != 0) {
        joined.fetch_add(1, std::memory_order_release);
        return;
    }
    while (joined.load(std::memory_order_acquire) < workers) {
        cpuRelax();
    }
}

// Iterations are few and fixed: each start maps what the team needs, and a
// run of thousands would measure the system's bookkeeping of that instead.
// start is startTeam, or startTeamWithNextJob as korvel-colsplit starts its
// team: the first members are at work while the last are being started.
// Counters, in microseconds from the call that starts the team, the mean
// over the iterations: first_worker, when member 1, the first created,
// arrived in the job, and last_worker, when the last did; and the latest
// first_worker of all, first_worker_max, since a process starts one team
// and the first may be the late one.
void BM_StartUntilEveryoneRuns(benchmark::State& state, void (*start)(int))
{
    const int members = static_cast<int>(state.range(0));
    double first = 0;
    double firstMax = 0;
    double last = 0;
    for (auto _ : state) {
        joined.store(0, std::memory_order_relaxed);
        workers = members - 1;
        const Clock::time_point begun = Clock::now();
        start(members);
        runOnTeam(everyoneJoins);
        state.PauseTiming();
        Clock::time_point latest = arrivedAt[1];
        for (int m = 2; m < members; ++m) {
            latest = std::max(latest, arrivedAt[m]);
        }
        const double firstNow = std::chrono::duration<double, std::micro>(arrivedAt[1] - begun).count();
        first += firstNow;
        firstMax = std::max(firstMax, firstNow);
        last += std::chrono::duration<double, std::micro>(latest - begun).count();
        stopTeam();
        state.ResumeTiming();
    }
    state.counters["first_worker_us"] = first / static_cast<double>(state.iterations());
    state.counters["first_worker_max_us"] = firstMax;
    state.counters["last_worker_us"] = last / static_cast<double>(state.iterations());
}
BENCHMARK_CAPTURE(BM_StartUntilEveryoneRuns, beforeTheJob, startTeam)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(16)
    ->Iterations(40)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_StartUntilEveryoneRuns, withTheJob, startTeamWithNextJob)
    ->Arg(16)
    ->Iterations(40)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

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

// 1024 pauses, the unit the waits' spins are counted in.
void BM_ThousandPauses(benchmark::State& state)
{
    for (auto _ : state) {
        for (int k = 0; k < 1024; ++k) {
            cpuRelax();
        }
    }
}
BENCHMARK(BM_ThousandPauses)->Unit(benchmark::kMicrosecond);

// A yield of the CPU with nothing else to run on it: what a waiter that
// yields between its spins pays when nobody needed the CPU.
void BM_YieldAlone(benchmark::State& state)
{
    for (auto _ : state) {
        sched_yield();
    }
}
BENCHMARK(BM_YieldAlone)->UseRealTime();

// A wake and a sleep back and forth between two threads: half a round is
// what a sleeper takes to be woken and run, what a spin before sleeping is
// weighed against.
std::atomic<unsigned> ball{0};

void BM_WakeASleeperRound(benchmark::State& state)
{
    ball.store(0);
    std::thread other([] {
        for (unsigned seen = 0;;) {
            ball.wait(seen, std::memory_order_acquire);
            seen = ball.load(std::memory_order_acquire);
            if (seen == ~0u) {
                return;
            }
            // Odd: the main thread's throw; even is this one's.
            ball.store(++seen, std::memory_order_release);
            ball.notify_one();
        }
    });
    unsigned seen = 0;
    for (auto _ : state) {
        ball.store(++seen, std::memory_order_release);
        ball.notify_one();
        ball.wait(seen, std::memory_order_acquire);
        seen = ball.load(std::memory_order_acquire);
    }
    ball.store(~0u, std::memory_order_release);
    ball.notify_one();
    other.join();
}
BENCHMARK(BM_WakeASleeperRound)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The wake of a thread that has slept long enough for its CPU to go idle,
// as a worker between jobs or a member between tiles sleeps: counter
// wake_us, from the notify to the sleeper running, the mean over the
// iterations. The time per iteration is mostly the sleep in between.
std::atomic<unsigned> bell{0};
std::atomic<long long> heardAt{0};

long long nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

void BM_WakeAfterSleeping(benchmark::State& state)
{
    bell.store(0);
    std::thread other([] {
        for (unsigned seen = 0;;) {
            bell.wait(seen, std::memory_order_acquire);
            heardAt.store(nowNs(), std::memory_order_release);
            seen = bell.load(std::memory_order_acquire);
            if (seen == ~0u) {
                return;
            }
        }
    });
    double wake = 0;
    unsigned rung = 0;
    for (auto _ : state) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        heardAt.store(0, std::memory_order_relaxed);
        const long long at = nowNs();
        bell.store(++rung, std::memory_order_release);
        bell.notify_one();
        while (heardAt.load(std::memory_order_acquire) == 0) {
            cpuRelax();
        }
        wake += static_cast<double>(heardAt.load(std::memory_order_relaxed) - at) / 1000.0;
    }
    bell.store(~0u, std::memory_order_release);
    bell.notify_one();
    other.join();
    state.counters["wake_us"] = wake / static_cast<double>(state.iterations());
}
BENCHMARK(BM_WakeAfterSleeping)->Iterations(200)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
