// Cells per second and per clock cycle of each sweep kernel, and of its
// crossing-row form, on strips shaped like the ones the linear-memory
// solvers sweep.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "core/task.h"
#include "sweep/strip_sweep.h"

namespace {

// The largest grid colsplit admits, so backward sweeps start where a real
// one does and the weight products reach their full width.
constexpr int largestN = 65534;
constexpr int benchB = 2147483647;

struct Shape {
    const char* name;
    int s;
    int h;
    int w;
};

// The wide strips match the top split of a large grid; the narrow one shows
// how much each kernel loses on the short rows of deep recursion levels.
constexpr Shape shapes[] = {
    {"fwd", +1, 4096, 2048},
    {"bwd", -1, 4096, 2048},
    {"fwd", +1, 4096, 64},
    {"bwd", -1, 4096, 64},
};

// A large prime and a tiny modulus: the remainder's cost and the spread of
// path sums differ between them.
constexpr int moduli[] = {1000000007, 5};

// The thread's processor time in seconds. The clock below and the cells are
// both timed in it, so that a processor shared with another thread, which
// stretches wall time alone, changes neither.
double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

#if defined(__x86_64__)
// Cycles the multiply chain below spends per multiply: the latency of a
// 64-bit register imul, 3 cycles on Intel's big cores from Nehalem and
// AMD's from Zen 1 on (small cores such as Silvermont take longer).
constexpr double cyclesPerMultiply = 3.0;

// The core's clock in Hz. A time-stamp counter ticks at a fixed rate
// whatever the core runs at, and a virtual machine rarely offers the cycle
// counter, so the clock comes from work of known length: a chain of
// multiplies, each waiting for the one before. The fastest of a few tries
// is the one least disturbed by interrupts and migrations.
double measuredClockHz(int attempts, long multiplies)
{
    double best = 0;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        std::uint64_t x = 0x9e3779b97f4a7c15ULL + static_cast<std::uint64_t>(attempt);
        const std::uint64_t m = x | 1;
        const double start = threadSeconds();
        // Eight multiplies per turn, so the loop's own count and branch,
        // which run beside the chain, stay far from its latency.
        for (long k = 0; k < multiplies; k += 8) {
            asm volatile("imulq %1, %0\n\timulq %1, %0\n\timulq %1, %0\n\timulq %1, %0\n\t"
                         "imulq %1, %0\n\timulq %1, %0\n\timulq %1, %0\n\timulq %1, %0"
                         : "+r"(x)
                         : "r"(m));
        }
        const double took = threadSeconds() - start;
        if (took > 0) {
            best = std::max(best, static_cast<double>(multiplies) * cyclesPerMultiply / took);
        }
    }
    return best;
}
const char* const clockSource =
    "a dependent chain of 64-bit imul (3 cycles each) in the thread's processor time, again after each run";
#else
// No chain of known latency for this architecture: cells per cycle are left
// out rather than guessed.
double measuredClockHz(int, long)
{
    return 0;
}
const char* const clockSource = "none on this architecture; cells/cycle not reported";
#endif

// Set in main before any benchmark runs.
double clockHz = 0;

// Cells per second, and per cycle where the clock is known, of the timed
// loop that began at begin (threadSeconds). The clock is measured again
// right after the loop, on the same thread, so that it follows a core whose
// clock has moved since start-up.
void reportCells(benchmark::State& state, SweepKernel kernel, const Shape& shape, double begin)
{
    const double seconds = threadSeconds() - begin;
    const double cells = static_cast<double>(state.iterations()) * shape.h * shape.w;
    state.SetItemsProcessed(state.iterations() * std::int64_t{shape.h} * shape.w);
    const double hz = clockHz > 0 ? measuredClockHz(3, 1L << 22) : 0;
    if (hz > 0 && seconds > 0) {
        state.counters["cells/cycle"] = cells / (seconds * hz);
    }
    state.SetLabel(sweepKernelName(kernel));
}

void sweepBench(benchmark::State& state, SweepKernel kernel, Shape shape, int modulus)
{
    selectSweepKernel(kernel);
    B = benchB;
    P = modulus;
    const int i0 = shape.s > 0 ? 1 : largestN;
    const int j0 = i0;
    std::vector<PathSum> row(static_cast<std::size_t>(shape.w));
    std::vector<PathSum> last(static_cast<std::size_t>(shape.h));
    // sweepRectangle indexes row[s*v] and lastOut[s*u], so a backward sweep gets
    // pointers to the last elements.
    PathSum* rowBase = shape.s > 0 ? row.data() : row.data() + shape.w - 1;
    PathSum* lastBase = shape.s > 0 ? last.data() : last.data() + shape.h - 1;
    // The processor time of the timed loop; items_per_second counts the
    // process's, which on one thread is the same.
    const double begin = threadSeconds();
    for (auto _ : state) {
        // A fresh sweep starts from a zero row; refilling w entries is noise
        // next to h*w cells and keeps sums from growing across iterations.
        std::fill(row.begin(), row.end(), PathSum{0});
        sweepRectangle(i0, j0, shape.s, shape.h, shape.w, rowBase, lastBase);
        benchmark::DoNotOptimize(row.data());
        benchmark::DoNotOptimize(last.data());
        benchmark::ClobberMemory();
    }
    reportCells(state, kernel, shape, begin);
}

// The same for the kernel that carries crossing rows beside the sums, on a
// forward strip whose left column is crossed (each row's chain starts in its
// own row), as the sweep of a grid walked by stages runs it.
void crossingBench(benchmark::State& state, SweepKernel kernel, Shape shape, int modulus)
{
    selectSweepKernel(kernel);
    B = benchB;
    P = modulus;
    std::vector<PathSum> row(static_cast<std::size_t>(shape.w));
    std::vector<PathSum> rowFrom(static_cast<std::size_t>(shape.w));
    std::vector<PathSum> last(static_cast<std::size_t>(shape.h));
    std::vector<PathSum> lastFrom(static_cast<std::size_t>(shape.h));
    const double begin = threadSeconds();
    for (auto _ : state) {
        std::fill(row.begin(), row.end(), PathSum{0});
        std::fill(rowFrom.begin(), rowFrom.end(), PathSum{1});
        sweepCrossingPatch(CrossingPatch{.i0 = 1,
                                         .j0 = 1,
                                         .h = shape.h,
                                         .w = shape.w,
                                         .row = row.data(),
                                         .rowFrom = rowFrom.data(),
                                         .lastOut = last.data(),
                                         .lastFrom = lastFrom.data()});
        benchmark::DoNotOptimize(row.data());
        benchmark::DoNotOptimize(rowFrom.data());
        benchmark::DoNotOptimize(last.data());
        benchmark::DoNotOptimize(lastFrom.data());
        benchmark::ClobberMemory();
    }
    reportCells(state, kernel, shape, begin);
}

void registerAll()
{
    for (SweepKernel kernel : allSweepKernels) {
        // A kernel this CPU or build cannot run gets no rows, only this line.
        if (!sweepKernelSupported(kernel)) {
            std::fprintf(stderr, "sweepRectangle/%s: skipped, not supported on this CPU or build\n",
                         sweepKernelName(kernel));
            continue;
        }
        for (const Shape& shape : shapes) {
            for (int modulus : moduli) {
                const std::string name = std::string("sweepRectangle/") + sweepKernelName(kernel) + "/" + shape.name +
                                         "/h:" + std::to_string(shape.h) + "/w:" + std::to_string(shape.w) +
                                         "/P:" + std::to_string(modulus);
                benchmark::RegisterBenchmark(name.c_str(), sweepBench, kernel, shape, modulus)
                    ->Unit(benchmark::kMillisecond);
            }
        }
        // Only forward and wide: the one shape sweeps by stages use.
        const Shape& wide = shapes[0];
        for (int modulus : moduli) {
            const std::string name = std::string("sweepCrossingPatch/") + sweepKernelName(kernel) +
                                     "/fwd/h:" + std::to_string(wide.h) + "/w:" + std::to_string(wide.w) +
                                     "/P:" + std::to_string(modulus);
            benchmark::RegisterBenchmark(name.c_str(), crossingBench, kernel, wide, modulus)
                ->Unit(benchmark::kMillisecond);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    clockHz = measuredClockHz(7, 1L << 24);
    char clock[160];
    std::snprintf(clock, sizeof clock, "%.3f GHz, from %s", clockHz / 1e9, clockSource);
    benchmark::AddCustomContext("core clock", clockHz > 0 ? clock : clockSource);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
