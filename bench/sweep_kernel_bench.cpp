// Cells per second of each sweep kernel on strips shaped like the ones the
// linear-memory solvers sweep.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/strip_sweep.h"
#include "core/task.h"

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

void sweepBench(benchmark::State& state, SweepKernel kernel, Shape shape, int modulus)
{
    selectSweepKernel(kernel);
    B = benchB;
    P = modulus;
    const int i0 = shape.s > 0 ? 1 : largestN;
    const int j0 = i0;
    std::vector<PathSum> row(static_cast<std::size_t>(shape.w));
    std::vector<PathSum> last(static_cast<std::size_t>(shape.h));
    // sweepStrip indexes row[s*v] and lastOut[s*u], so a backward sweep gets
    // pointers to the last elements.
    PathSum* rowBase = shape.s > 0 ? row.data() : row.data() + shape.w - 1;
    PathSum* lastBase = shape.s > 0 ? last.data() : last.data() + shape.h - 1;
    for (auto _ : state) {
        // A fresh sweep starts from a zero row; refilling w entries is noise
        // next to h*w cells and keeps sums from growing across iterations.
        std::fill(row.begin(), row.end(), PathSum{0});
        sweepStrip(i0, j0, shape.s, shape.h, shape.w, rowBase, lastBase);
        benchmark::DoNotOptimize(row.data());
        benchmark::DoNotOptimize(last.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t{shape.h} * shape.w);
    state.SetLabel(sweepKernelName(kernel));
}

void registerAll()
{
    for (SweepKernel kernel : allSweepKernels) {
        // A kernel this CPU or build cannot run gets no rows, only this line.
        if (!sweepKernelSupported(kernel)) {
            std::fprintf(stderr, "sweepStrip/%s: skipped, not supported on this CPU or build\n",
                         sweepKernelName(kernel));
            continue;
        }
        for (const Shape& shape : shapes) {
            for (int modulus : moduli) {
                const std::string name = std::string("sweepStrip/") + sweepKernelName(kernel) + "/" + shape.name +
                                         "/h:" + std::to_string(shape.h) + "/w:" + std::to_string(shape.w) +
                                         "/P:" + std::to_string(modulus);
                benchmark::RegisterBenchmark(name.c_str(), sweepBench, kernel, shape, modulus)
                    ->Unit(benchmark::kMillisecond);
            }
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
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
