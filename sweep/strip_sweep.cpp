#include "sweep/strip_sweep.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>

#include "sweep/remainder.h"
#include "sweep/strip_sweep_kernels.h"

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
PathSum sweepRowPlain(int i, int j0, int s, int v0, int v1, PathSum* row, const PathSum* above, PathSum before, Divisor)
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
void sweepOneCell(const Patch& patch)
{
    const auto [i0, j0, s, h, w, row, lastOut, leftIn] = patch;
    const Divisor divisor = divisorOfP();
    for (int u = 0; u < h; ++u) {
        // Without a left column, the column before the first counts as 0,
        // which acts as minus infinity: weights are never negative, so
        // neither is any sum of the row above, and max(0, above) is above.
        const PathSum last = sweepRow(i0 + s * u, j0, s, 0, w, row, row, leftIn ? leftIn[s * u] : 0, divisor);
        if (lastOut) {
            lastOut[s * u] = last;
        }
    }
}

// A forward sweep cell by cell with crossing rows; weight(i, j) is the
// kernel's weight function.
template <typename Weight>
void sweepCrossingOneCell(const CrossingPatch& patch, Weight weight)
{
    const auto [i0, j0, h, w, row, rowFrom, lastOut, lastFrom, leftIn, leftFrom, crossFrom, crossEvery, crossCuts,
                cutStart, cutRow] = patch;
    for (int u = 0; u < h; ++u) {
        const int i = i0 + u;
        PathSum before = leftIn ? leftIn[u] : 0;
        PathSum beforeFrom = leftFrom ? leftFrom[u] : i;
        // The row meets the crossed anti-diagonals at columns next.after,
        // next.after + crossEvery, ...; at none without them.
        NextCrossing next{0, w};
        if (crossEvery > 0) {
            next = nextCrossing(crossFrom, crossEvery, i + j0);
        }
        // Invariant: row[0 .. v-1] and rowFrom[0 .. v-1] hold row i, the
        // rest still the row above; before is cell (i, v-1); column
        // next.after is the next one on a crossed anti-diagonal, the k-th.
        for (int v = 0; v < w; ++v) {
            // Of two equal sums, the smaller crossing row wins: the one
            // above, where the walk steps on a tie, for the entries of a
            // sweep.
            if (row[v] > before || (row[v] == before && rowFrom[v] < beforeFrom)) {
                before = row[v];
                beforeFrom = rowFrom[v];
            }
            before += weight(i, j0 + v);
            if (v == next.after) {
                crossCuts[cutStart[next.k - 1] + cutRow + u] = beforeFrom;
                beforeFrom = i;
                next.after += crossEvery;
                ++next.k;
            }
            row[v] = before;
            rowFrom[v] = beforeFrom;
        }
        if (lastOut) {
            lastOut[u] = before;
            lastFrom[u] = beforeFrom;
        }
    }
}

} // namespace

void sweepCrossingPatchPlain(const CrossingPatch& patch)
{
    sweepCrossingOneCell(patch, [](int i, int j) { return PathSum{F(i, j, B, P)}; });
}

void sweepCrossingPatchPortable(const CrossingPatch& patch)
{
    const Divisor divisor = divisorOfP();
    sweepCrossingOneCell(patch, [divisor](int i, int j) {
        const std::uint64_t x = static_cast<std::uint64_t>((std::int64_t{i} * B) ^ ((std::int64_t{j} + 1) * B));
        return static_cast<PathSum>(remainderBy(x, divisor.d, divisor.m));
    });
}

void sweepPatchPlain(const Patch& patch)
{
    sweepOneCell<sweepRowPlain>(patch);
}

void sweepPatchPortable(const Patch& patch)
{
    sweepOneCell<sweepRowPortable>(patch);
}

namespace {

using KernelFunction = void (*)(const Patch&);
using CrossingFunction = void (*)(const CrossingPatch&);
using KeptStripFunction = void (*)(int, int, int, PathSum*, const PathSum*, PathSum*);

int oneCellStripRows()
{
    return ONE_CELL_STRIP_ROWS;
}

// The instruction sets a kernel may be built for, one bit each, by the names
// a target attribute gives them. A name missing here gives UNKNOWN_ISA,
// which no CPU has, and a static assertion below.
struct IsaName {
    const char* name;
    unsigned bit;
};
constexpr unsigned UNKNOWN_ISA = 1u << 31;
constexpr IsaName isaNames[] = {{"avx2", 1u << 0}, {"fma", 1u << 1}, {"avx512f", 1u << 2}, {"avx512ifma", 1u << 3}};

// The bits of the sets a target string such as "avx2,fma" names.
constexpr unsigned isaMask(std::string_view target)
{
    unsigned mask = 0;
    // Invariant: mask holds the names before target.
    while (!target.empty()) {
        const std::size_t comma = target.find(',');
        unsigned bit = UNKNOWN_ISA;
        for (const IsaName& isa : isaNames) {
            bit = target.substr(0, comma) == isa.name ? isa.bit : bit;
        }
        mask |= bit;
        target = comma == std::string_view::npos ? std::string_view{} : target.substr(comma + 1);
    }
    return mask;
}
static_assert(isaMask("avx2,fma") == (isaMask("avx2") | isaMask("fma")) && isaMask("fma") != isaMask("avx2") &&
                  isaMask("") == 0 && isaMask("avx2x") == UNKNOWN_ISA,
              "a target string's names each give their own bit");
static_assert((isaMask(KORVEL_AVX2_TARGET) & UNKNOWN_ISA) == 0 && (isaMask(KORVEL_AVX512_TARGET) & UNKNOWN_ISA) == 0 &&
                  (isaMask(KORVEL_AVX512IFMA_TARGET) & UNKNOWN_ISA) == 0,
              "every instruction set a kernel is built for is one isaNames knows");

#if KORVEL_X86_KERNELS
// The sets of isaNames this CPU runs. The check may run among the static
// initialisers, before the runtime has read the CPU's features.
unsigned cpuIsaMask()
{
    __builtin_cpu_init();
    return (__builtin_cpu_supports("avx2") ? isaMask("avx2") : 0) |
           (__builtin_cpu_supports("fma") ? isaMask("fma") : 0) |
           (__builtin_cpu_supports("avx512f") ? isaMask("avx512f") : 0) |
           (__builtin_cpu_supports("avx512ifma") ? isaMask("avx512ifma") : 0);
}
#else
// Built without the vector kernels: only the one-cell kernels exist, and
// the vector entries are never selected.
unsigned cpuIsaMask()
{
    return 0;
}
#endif

// Everything the layer knows about a kernel.
struct KernelEntry {
    SweepKernel kernel;
    const char* name; // as KORVEL_SWEEP_KERNEL spells it
    // The target its code is built for; empty for the baseline. Built
    // without the vector kernels, their entries name one no CPU has.
    const char* target;
    int (*stripRows)();
    KernelFunction sweep;
    CrossingFunction crossing;
    // Strips with every step kept, for tables, and the rows of one such
    // strip; null for the one-cell kernels.
    KeptStripFunction keptStrip;
    int (*keptPlace)(int);
    int (*keptRows)();
};

// In the order of SweepKernel, which is also from the slowest to the
// fastest: the start-up choice is the last one the CPU runs.
constexpr KernelEntry kernels[] = {
    {plainKernel, "plain", "", oneCellStripRows, sweepPatchPlain, sweepCrossingPatchPlain, nullptr, nullptr, nullptr},
    {portableKernel, "portable", "", oneCellStripRows, sweepPatchPortable, sweepCrossingPatchPortable, nullptr, nullptr,
     nullptr},
#if KORVEL_X86_KERNELS
    {avx2Kernel, "avx2", KORVEL_AVX2_TARGET, isa_avx2::stripRows, isa_avx2::sweepPatch, isa_avx2::sweepCrossingPatch,
     isa_avx2::sweepKeptStrip, isa_avx2::keptPlace, isa_avx2::stripRows},
    {avx512Kernel, "avx512", KORVEL_AVX512_TARGET, isa_avx512::stripRows, isa_avx512::sweepPatch,
     isa_avx512::sweepCrossingPatch, isa_avx512::sweepKeptStrip, isa_avx512::keptPlace, isa_avx512::stripRows},
    {avx512ifmaKernel, "avx512ifma", KORVEL_AVX512IFMA_TARGET, isa_avx512ifma::stripRows, isa_avx512ifma::sweepPatch,
     isa_avx512ifma::sweepCrossingPatch, isa_avx512ifma::sweepKeptStrip, isa_avx512ifma::keptPlace,
     isa_avx512ifma::stripRows},
#else
    {avx2Kernel, "avx2", "unavailable", oneCellStripRows, sweepPatchPlain, sweepCrossingPatchPlain, nullptr, nullptr,
     nullptr},
    {avx512Kernel, "avx512", "unavailable", oneCellStripRows, sweepPatchPlain, sweepCrossingPatchPlain, nullptr,
     nullptr, nullptr},
    {avx512ifmaKernel, "avx512ifma", "unavailable", oneCellStripRows, sweepPatchPlain, sweepCrossingPatchPlain, nullptr,
     nullptr, nullptr},
#endif
};

constexpr bool tableFollowsTheList()
{
    if (std::size(kernels) != std::size(allSweepKernels)) {
        return false;
    }
    for (std::size_t k = 0; k < std::size(kernels); ++k) {
        if (kernels[k].kernel != allSweepKernels[k] || static_cast<std::size_t>(allSweepKernels[k]) != k) {
            return false;
        }
    }
    return true;
}
static_assert(tableFollowsTheList(), "kernels[] is indexed by SweepKernel and lists allSweepKernels in order");

const KernelEntry& entryOf(SweepKernel kernel)
{
    return kernels[kernel];
}

bool supportedHere(const KernelEntry& entry)
{
    const unsigned required = isaMask(entry.target);
    return (cpuIsaMask() & required) == required;
}

SweepKernel bestSupportedKernel()
{
    SweepKernel best = plainKernel;
    for (const KernelEntry& entry : kernels) {
        if (supportedHere(entry)) {
            best = entry.kernel;
        }
    }
    return best;
}

// The selected kernel, or -1 until the first sweep or question about it
// chooses the best one the CPU runs. It is constant-initialised, so a static
// initialiser of any file that sweeps finds the same choice as main does.
// Relaxed: the table it indexes is constant, and a change of kernel comes
// from the main thread before any sweep it is meant for.
constinit std::atomic<int> selectedIndex{-1};

const KernelEntry& selectedEntry()
{
    int k = selectedIndex.load(std::memory_order_relaxed);
    if (k < 0) [[unlikely]] {
        int unset = -1;
        k = bestSupportedKernel();
        if (!selectedIndex.compare_exchange_strong(unset, k, std::memory_order_relaxed)) {
            k = unset;
        }
    }
    return kernels[k];
}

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

void sweepRectangle(int i0, int j0, int s, int h, int w, PathSum* row, PathSum* lastOut)
{
    countCells(h, w);
    selectedEntry().sweep(Patch{.i0 = i0, .j0 = j0, .s = s, .h = h, .w = w, .row = row, .lastOut = lastOut});
}

void sweepPatch(const Patch& patch)
{
    countCells(patch.h, patch.w);
    selectedEntry().sweep(patch);
}

void sweepCrossingPatch(const CrossingPatch& patch)
{
    countCells(patch.h, patch.w);
    selectedEntry().crossing(patch);
}

SumTable sweepTable(int i0, int j0, int h, int w, const PathSum* top, const PathSum* leftIn, PathSum* storage)
{
    // The kept strips take the vector kernels' weights without the
    // wavefront's check of where they are exact.
    assert(i0 >= 1 && j0 >= 1 && i0 + h - 1 < EXACT_SWEEP_LIMIT && j0 + w < EXACT_SWEEP_LIMIT);
    countCells(h, w);
    const KernelEntry& entry = selectedEntry();
    const int k = entry.keptStrip ? entry.keptRows() : entry.stripRows();
    SumTable table{storage, w, k, 0, {}, storage};
    if (entry.keptStrip) {
        assert(k <= MAX_KEPT_ROWS);
        for (int l = 0; l < k; ++l) {
            table.place[l] = static_cast<std::uint8_t>(entry.keptPlace(l));
        }
    }
    if (entry.keptStrip && w >= k) {
        // Whole strips by the vector kernel, each step of the skewed strip
        // kept as it comes: a walk reads only the cells it passes, so
        // nothing is put in rows. A strip's last row is swept in place, the
        // start of the next strip's kept steps, from the row above it.
        const std::ptrdiff_t stripEntries = static_cast<std::ptrdiff_t>(w + k - 1) * k;
        PathSum* above = nullptr;
        // Invariant: strips of rows 0 .. keptRows-1 are kept, and above is
        // the last row swept (null before the first).
        for (; table.keptRows + k <= h; table.keptRows += k) {
            PathSum* const kept = storage + table.keptRows / k * stripEntries;
            PathSum* const last = kept + stripEntries;
            const PathSum* const from = above ? above : top;
            std::copy(from, from + w, last);
            entry.keptStrip(i0 + table.keptRows, j0, w, last, leftIn + table.keptRows, kept);
            above = last;
        }
    }
    PathSum* const rest = storage + (table.keptRows > 0 ? table.keptRows / k * (w + k - 1) * k : 0);
    table.rest = rest;
    // The rest one cell at a time, and the whole table with a one-cell
    // kernel or when it is too narrow for the strips, row by row; with
    // kept strips above, the first row of the rest starts as the last row
    // swept, the row above it.
    const Divisor divisor = divisorOfP();
    const RowFunction sweepRow = entry.kernel == plainKernel ? sweepRowPlain : sweepRowPortable;
    for (int u = table.keptRows; u < h; ++u) {
        PathSum* const row = rest + static_cast<std::ptrdiff_t>(u - table.keptRows) * w;
        const PathSum* const rowAbove = u == 0 ? top : u == table.keptRows ? row : row - w;
        sweepRow(i0 + u, j0, +1, 0, w, row, rowAbove, leftIn[u], divisor);
    }
    return table;
}

long long sweptCells()
{
#if KORVEL_COUNT_CELLS
    return cellsSwept.load(std::memory_order_relaxed);
#else
    return -1;
#endif
}

int sweepStripRows()
{
    return selectedEntry().stripRows();
}

bool sweepKernelSupported(SweepKernel kernel)
{
    return supportedHere(entryOf(kernel));
}

const char* sweepKernelTarget(SweepKernel kernel)
{
    return entryOf(kernel).target;
}

bool selectSweepKernel(SweepKernel kernel)
{
    if (!sweepKernelSupported(kernel)) {
        return false;
    }
    selectedIndex.store(kernel, std::memory_order_relaxed);
    return true;
}

SweepKernel selectedSweepKernel()
{
    return selectedEntry().kernel;
}

const char* sweepKernelName(SweepKernel kernel)
{
    return entryOf(kernel).name;
}

bool parseSweepKernelName(const char* name, SweepKernel& kernel)
{
    for (const KernelEntry& entry : kernels) {
        if (std::strcmp(name, entry.name) == 0) {
            kernel = entry.kernel;
            return true;
        }
    }
    return false;
}
