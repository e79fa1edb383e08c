#include "core/strip_sweep.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/remainder.h"
#include "core/strip_sweep_kernels.h"

namespace {

// |P| and its reciprocal, worked out once per sweep.
struct Divisor {
    std::uint64_t d;
    std::uint64_t m;
};

Divisor divisorOfP()
{
    const std::uint64_t d = P < 0 ? -std::int64_t{P} : std::int64_t{P};
    return Divisor{d, reciprocalOf(d)};
}

// Row i of a one-cell sweep over columns v0 .. v1-1: above[s*v] holds the
// row before and row[s*v] receives row i (above may be row itself); before
// is the value left of column v0. Returns the value of column v1-1.
PathSum sweepRowPlain(int i, int j0, int s, int v0, int v1, PathSum* row, const PathSum* above, PathSum before,
                      Divisor)
{
    // Invariant: row[s*v0 .. s*(v-1)] holds row i, above[s*v ..] still the row before.
    for (int v = v0; v < v1; ++v) {
        PathSum& cell = row[s * v];
        cell = F(i, j0 + s * v, B, P) + std::max(before, above[s * v]);
        before = cell;
    }
    return before;
}

// The same with the reciprocal remainder. For a grid cell a and b share
// their sign, so a ^ b < 2^63.
PathSum sweepRowPortable(int i, int j0, int s, int v0, int v1, PathSum* row, const PathSum* above, PathSum before,
                         Divisor divisor)
{
    const auto [d, m] = divisor;
    const std::int64_t step = std::int64_t{s} * B;
    const std::int64_t a = std::int64_t{i} * B;
    std::int64_t b = (std::int64_t{j0} + std::int64_t{s} * v0 + 1) * B;
    for (int v = v0; v < v1; ++v, b += step) {
        const auto f = static_cast<PathSum>(remainderBy(static_cast<std::uint64_t>(a ^ b), d, m));
        PathSum& cell = row[s * v];
        cell = f + std::max(before, above[s * v]);
        before = cell;
    }
    return before;
}

using RowFunction = PathSum (*)(int, int, int, int, int, PathSum*, const PathSum*, PathSum, Divisor);

template <RowFunction sweepRow>
void sweepOneCell(int i0, int j0, int s, int h, int w, PathSum* row, PathSum* lastOut, const PathSum* leftIn)
{
    const Divisor divisor = divisorOfP();
    for (int u = 0; u < h; ++u) {
        // Without a left column, the column before the first acts as minus
        // infinity.
        const PathSum last = sweepRow(i0 + s * u, j0, s, 0, w, row, row, leftIn ? leftIn[s * u] : 0, divisor);
        if (lastOut) {
            lastOut[s * u] = last;
        }
    }
}

} // namespace

void sweepStripPlain(int i0, int j0, int s, int h, int w, PathSum* row, PathSum* lastOut, const PathSum* leftIn)
{
    sweepOneCell<sweepRowPlain>(i0, j0, s, h, w, row, lastOut, leftIn);
}

void sweepStripPortable(int i0, int j0, int s, int h, int w, PathSum* row, PathSum* lastOut, const PathSum* leftIn)
{
    sweepOneCell<sweepRowPortable>(i0, j0, s, h, w, row, lastOut, leftIn);
}

namespace {

using KernelFunction = void (*)(int, int, int, int, int, PathSum*, PathSum*, const PathSum*);

KernelFunction kernelFunction(SweepKernel kernel)
{
    switch (kernel) {
    case plainKernel: return sweepStripPlain;
    case portableKernel: return sweepStripPortable;
#if KORVEL_X86_KERNELS
    case avx2Kernel: return sweepStripAvx2;
    case avx512Kernel: return sweepStripAvx512;
#else
    case avx2Kernel:
    case avx512Kernel: break;
#endif
    }
    return sweepStripPlain;
}

SweepKernel bestSupportedKernel()
{
    for (SweepKernel k : {avx512Kernel, avx2Kernel}) {
        if (sweepKernelSupported(k)) {
            return k;
        }
    }
    return portableKernel;
}

SweepKernel selected = bestSupportedKernel();
KernelFunction selectedFunction = kernelFunction(selected);

} // namespace

namespace {

#if KORVEL_COUNT_CELLS
std::atomic<long long> cellsSwept{0};
#endif

void countCells([[maybe_unused]] int h, [[maybe_unused]] int w)
{
#if KORVEL_COUNT_CELLS
    cellsSwept.fetch_add(static_cast<long long>(h) * w, std::memory_order_relaxed);
#endif
}

} // namespace

void sweepStrip(int i0, int j0, int s, int h, int w, PathSum* row, PathSum* lastOut)
{
    countCells(h, w);
    selectedFunction(i0, j0, s, h, w, row, lastOut, nullptr);
}

void sweepTile(int i0, int j0, int s, int h, int w, PathSum* row, PathSum* lastOut, const PathSum* leftIn)
{
    countCells(h, w);
    selectedFunction(i0, j0, s, h, w, row, lastOut, leftIn);
}

void sweepTable(int i0, int j0, int h, int w, const PathSum* top, const PathSum* leftIn, PathSum* table)
{
    countCells(h, w);
    // One cell at a time: a table row is too short for the skewed strips to
    // pay for their start, and each row has a place of its own.
    const Divisor divisor = divisorOfP();
    const RowFunction sweepRow = selected == plainKernel ? sweepRowPlain : sweepRowPortable;
    for (int u = 0; u < h; ++u) {
        PathSum* const row = table + static_cast<std::ptrdiff_t>(u) * w;
        sweepRow(i0 + u, j0, +1, 0, w, row, u == 0 ? top : row - w, leftIn[u], divisor);
    }
}

long long sweptCells()
{
#if KORVEL_COUNT_CELLS
    return cellsSwept.load(std::memory_order_relaxed);
#else
    return -1;
#endif
}

int sweepBandRows()
{
    switch (selected) {
    case avx2Kernel: return bandRowsAvx2();
    case avx512Kernel: return bandRowsAvx512();
    case plainKernel:
    case portableKernel: break;
    }
    return SCALAR_BAND_ROWS;
}

bool sweepKernelSupported(SweepKernel kernel)
{
    switch (kernel) {
    case plainKernel:
    case portableKernel: return true;
#if KORVEL_X86_KERNELS
    // Start-up selection runs among the static initialisers, possibly before
    // the runtime has read the CPU's features.
    case avx2Kernel: __builtin_cpu_init(); return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    case avx512Kernel: __builtin_cpu_init(); return __builtin_cpu_supports("avx512f");
#else
    // Built without the vector kernels: only the one-cell kernels exist.
    case avx2Kernel:
    case avx512Kernel: return false;
#endif
    }
    return false;
}

bool selectSweepKernel(SweepKernel kernel)
{
    if (!sweepKernelSupported(kernel)) {
        return false;
    }
    selected = kernel;
    selectedFunction = kernelFunction(kernel);
    return true;
}

SweepKernel selectedSweepKernel()
{
    return selected;
}

const char* sweepKernelName(SweepKernel kernel)
{
    switch (kernel) {
    case plainKernel: return "plain";
    case portableKernel: return "portable";
    case avx2Kernel: return "avx2";
    case avx512Kernel: return "avx512";
    }
    return "?";
}

bool parseSweepKernelName(const char* name, SweepKernel& kernel)
{
    for (SweepKernel k : allSweepKernels) {
        if (std::strcmp(name, sweepKernelName(k)) == 0) {
            kernel = k;
            return true;
        }
    }
    return false;
}

bool applySweepKernelChoice(const char* program)
{
    const char* const name = std::getenv("KORVEL_SWEEP_KERNEL");
    // An empty value is treated like an unset one, as shells make it easy
    // to clear a variable that way.
    if (name == nullptr || *name == '\0' || std::strcmp(name, "auto") == 0) {
        return true;
    }
    SweepKernel kernel = plainKernel;
    if (!parseSweepKernelName(name, kernel)) {
        std::fprintf(stderr,
                     "%s: KORVEL_SWEEP_KERNEL = '%s' is not a sweep kernel; use auto, plain, portable, avx2"
                     " or avx512\n",
                     program, name);
        return false;
    }
    if (!selectSweepKernel(kernel)) {
        std::string supported;
        for (SweepKernel k : allSweepKernels) {
            if (sweepKernelSupported(k)) {
                supported += supported.empty() ? "" : ", ";
                supported += sweepKernelName(k);
            }
        }
        std::fprintf(stderr, "%s: KORVEL_SWEEP_KERNEL = '%s' is not supported here; supported: auto, %s\n",
                     program, name, supported.c_str());
        return false;
    }
    return true;
}
