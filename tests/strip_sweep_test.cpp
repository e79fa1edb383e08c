#include <algorithm>
#include <climits>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "colsplit/limits.h"
#include "sweep/strip_sweep.h"
#include "tests/kernel_fixture.h"

namespace {

std::string describe(const Sweep& q)
{
    return "i0=" + std::to_string(q.i0) + " j0=" + std::to_string(q.j0) + " s=" + std::to_string(q.s) +
           " h=" + std::to_string(q.h) + " w=" + std::to_string(q.w) + " B=" + std::to_string(B) +
           " P=" + std::to_string(P);
}

using FastKernels = PerKernelTest<SweepKernel>;

// Random rectangles of every shape the solvers produce, in both directions,
// for multipliers and moduli across the whole 32-bit range.
TEST_P(FastKernels, AgreeWithThePlainKernel)
{
    std::mt19937 random(77);
    const int moduli[] = {1,
                          -1,
                          2,
                          3,
                          5,
                          -5,
                          7,
                          1000,
                          4095,
                          1 << 19,
                          (1 << 20) - 1,
                          1 << 20,
                          (1 << 20) + 1,
                          1000000007,
                          -1000000007,
                          INT_MAX,
                          INT_MIN,
                          INT_MIN + 1};
    const int multipliers[] = {0, 1, -1, 2, 12345, -12345, 1 << 30, INT_MAX, INT_MIN, INT_MIN + 1};
    const int maxSide = COLSPLIT_MAX_N;
    for (int round = 0; round < 600; ++round) {
        B = multipliers[round % std::size(multipliers)];
        P = moduli[(round / std::size(multipliers) + round) % std::size(moduli)];
        if (round % 7 == 0) {
            B = static_cast<int>(random());
        }
        Sweep q{};
        q.s = round % 2 ? 1 : -1;
        const int shape = round % 6;
        q.h = shape == 0 ? 1 : shape == 1 ? 1 + static_cast<int>(random() % 3) : 1 + static_cast<int>(random() % 90);
        q.w = shape == 2 ? 1 : shape == 3 ? 1 + static_cast<int>(random() % 40) : 1 + static_cast<int>(random() % 300);
        // Place the rectangle anywhere in the largest grid, the far corner included.
        const bool atEdge = round % 5 == 0;
        const int rowFar = atEdge ? maxSide : q.h + static_cast<int>(random() % (maxSide - q.h + 1));
        const int colFar = atEdge ? maxSide : q.w + static_cast<int>(random() % (maxSide - q.w + 1));
        q.i0 = q.s > 0 ? rowFar - q.h + 1 : rowFar;
        q.j0 = q.s > 0 ? colFar - q.w + 1 : colFar;
        std::vector<PathSum> entry(q.w, 0);
        if (round % 3 == 0) {
            // A seeded entry row, as a later strip of the same sweep sees it.
            for (PathSum& e : entry) {
                e = static_cast<PathSum>(random() % 1000000) * 1000;
            }
        }
        const std::vector<PathSum> expected = runSweep(plainKernel, q, entry);
        const std::vector<PathSum> got = runSweep(GetParam(), q, entry);
        ASSERT_EQ(got, expected) << describe(q);
    }
}

// The largest weights and sums: the far corner of the largest grid with the
// extreme parameters, tall enough for several strips.
TEST_P(FastKernels, AgreeAtCapacity)
{
    for (int b : {INT_MAX, INT_MIN, -1}) {
        for (int p : {INT_MIN, INT_MAX, 1000000007, 3}) {
            B = b;
            P = p;
            for (int s : {1, -1}) {
                const int far = COLSPLIT_MAX_N;
                const Sweep q{s > 0 ? far - 199 : far, s > 0 ? far - 999 : far, s, 200, 1000};
                std::vector<PathSum> entry(q.w, 0);
                for (int v = 0; v < q.w; ++v) {
                    entry[v] = PathSum{v} * (PathSum{1} << 31) * 60;
                }
                ASSERT_EQ(runSweep(GetParam(), q, entry), runSweep(plainKernel, q, entry)) << describe(q);
            }
        }
    }
}

// A sweep cut into patches of columns, each patch taking the column left of
// it from the patch before through one edge array, which every kernel reads
// and overwrites in place: the same rows and last values as the sweep whole.
TEST_P(FastKernels, PatchesChainToTheWholeSweep)
{
    std::mt19937 random(99);
    for (int round = 0; round < 200; ++round) {
        B = round % 4 == 0 ? INT_MIN : static_cast<int>(random());
        P = round % 3 == 0 ? 7 : round % 3 == 1 ? INT_MIN : 1000000007;
        Sweep q{};
        q.s = round % 2 ? 1 : -1;
        q.h = 1 + static_cast<int>(random() % 140);
        q.w = 2 + static_cast<int>(random() % 400);
        const int rowFar = q.h + static_cast<int>(random() % (65534 - q.h + 1));
        const int colFar = q.w + static_cast<int>(random() % (65534 - q.w + 1));
        q.i0 = q.s > 0 ? rowFar - q.h + 1 : rowFar;
        q.j0 = q.s > 0 ? colFar - q.w + 1 : colFar;
        std::vector<PathSum> entry(q.w);
        for (PathSum& e : entry) {
            e = static_cast<PathSum>(random() % 1000000) * 1000;
        }
        const std::vector<PathSum> whole = runSweep(plainKernel, q, entry);

        ASSERT_TRUE(selectSweepKernel(GetParam()));
        std::vector<PathSum> row = entry;
        std::vector<PathSum> edge(q.h, -7);
        PathSum* rowBase = q.s > 0 ? row.data() : row.data() + q.w - 1;
        PathSum* edgeBase = q.s > 0 ? edge.data() : edge.data() + q.h - 1;
        // Patches of random widths, the last one ending at the last column.
        for (int v0 = 0; v0 < q.w;) {
            const int wc = std::min(q.w - v0, 1 + static_cast<int>(random() % 150));
            sweepPatch(Patch{.i0 = q.i0,
                             .j0 = q.j0 + q.s * v0,
                             .s = q.s,
                             .h = q.h,
                             .w = wc,
                             .row = rowBase + q.s * v0,
                             .lastOut = edgeBase,
                             .leftIn = v0 == 0 ? nullptr : edgeBase});
            v0 += wc;
        }
        row.insert(row.end(), edge.begin(), edge.end());
        ASSERT_EQ(row, whole) << describe(q);
    }
}

// The one-cell kernels' rows, for a patch with its column to the left
// given: the final row, then the last values.
std::vector<PathSum> runPatch(SweepKernel kernel, const Sweep& q, const std::vector<PathSum>& entry,
                              const std::vector<PathSum>& left)
{
    EXPECT_TRUE(selectSweepKernel(kernel));
    std::vector<PathSum> row = entry;
    std::vector<PathSum> last(q.h, -7);
    PathSum* rowBase = q.s > 0 ? row.data() : row.data() + q.w - 1;
    PathSum* lastBase = q.s > 0 ? last.data() : last.data() + q.h - 1;
    const PathSum* leftBase = q.s > 0 ? left.data() : left.data() + q.h - 1;
    sweepPatch(Patch{
        .i0 = q.i0, .j0 = q.j0, .s = q.s, .h = q.h, .w = q.w, .row = rowBase, .lastOut = lastBase, .leftIn = leftBase});
    row.insert(row.end(), last.begin(), last.end());
    return row;
}

// A vector kernel reads the row above and writes a strip's last row a
// register's worth of steps at a time, between steps one at a time where a
// strip starts and ends: every width from one column to a few registers'
// worth past a strip's height, on strips of every register count and rows
// left over, both ways, from a given row and column.
TEST_P(FastKernels, AgreeOnEveryWidthAroundAStrip)
{
    ASSERT_TRUE(selectSweepKernel(GetParam()));
    const int k = sweepStripRows();
    std::mt19937 random(5);
    B = 2147483647;
    P = 1000000007;
    for (const int h : {k, 8, k + 8 + 3, 2 * k + 1}) {
        for (int w = 1; w <= k + 3 * 8 + 1; ++w) {
            for (const int s : {1, -1}) {
                const Sweep q{s > 0 ? 1000 : 1000 + h - 1, s > 0 ? 2000 : 2000 + w - 1, s, h, w};
                std::vector<PathSum> entry(w), left(h);
                for (PathSum& e : entry) {
                    e = static_cast<PathSum>(random() % 4000000000u);
                }
                for (PathSum& e : left) {
                    e = static_cast<PathSum>(random() % 4000000000u);
                }
                ASSERT_EQ(runPatch(GetParam(), q, entry, left), runPatch(plainKernel, q, entry, left)) << describe(q);
            }
        }
    }
}

// Sums as wide and as large as a grid's, over more steps than the 4096
// after which the vector kernels' bias per step (a multiple of 2^52 modulo
// 2^64) comes round again: every bias meets sums near their largest, and
// entries that jump by far more than a cell's weight, so that the row
// above wins some cells and the column to the left others at every step.
TEST_P(FastKernels, AgreeOverEveryStepsBias)
{
    B = INT_MIN;
    P = INT_MIN;
    std::mt19937_64 random(48);
    for (const int s : {1, -1}) {
        const int far = COLSPLIT_MAX_N;
        const int h = 64 + 8 + 5, w = 4096 + 200;
        const Sweep q{s > 0 ? far - h + 1 : far, s > 0 ? far - w + 1 : far, s, h, w};
        // The largest sum, below 2^48, less what h + w cells can add.
        const PathSum top = (PathSum{1} << 48) - PathSum{h + w} * (PathSum{1} << 31);
        std::vector<PathSum> entry(w), left(h);
        for (PathSum& e : entry) {
            e = top - static_cast<PathSum>(random() % (PathSum{1} << 40));
        }
        for (PathSum& e : left) {
            e = top - static_cast<PathSum>(random() % (PathSum{1} << 40));
        }
        ASSERT_EQ(runPatch(GetParam(), q, entry, left), runPatch(plainKernel, q, entry, left)) << describe(q);
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, FastKernels,
                         testing::Values(portableKernel, avx2Kernel, avx512Kernel, avx512ifmaKernel),
                         [](const testing::TestParamInfo<SweepKernel>& info) {
                             return std::string(sweepKernelName(info.param));
                         });

// Asked for by a static initialiser, which may run before any of the sweep
// library's own.
const SweepKernel kernelAtStaticInitialisation = selectedSweepKernel();

TEST(SweepKernelSelection, StartsWithTheBestSupportedKernel)
{
    SweepKernel best = portableKernel;
    if (sweepKernelSupported(avx512ifmaKernel)) {
        best = avx512ifmaKernel;
    } else if (sweepKernelSupported(avx512Kernel)) {
        best = avx512Kernel;
    } else if (sweepKernelSupported(avx2Kernel)) {
        best = avx2Kernel;
    }
    EXPECT_EQ(kernelAtStaticInitialisation, best);
    EXPECT_EQ(selectedSweepKernel(), best);
}

// A kernel is supported where the CPU runs every instruction set its code is
// built for, as its target names them: neither offered where it would die of
// an illegal instruction nor withheld where it runs.
TEST(SweepKernelTable, SupportIsWhatTheCpuHasOfTheKernelsTarget)
{
    EXPECT_STREQ(sweepKernelTarget(plainKernel), "");
    EXPECT_STREQ(sweepKernelTarget(portableKernel), "");
    EXPECT_TRUE(sweepKernelSupported(plainKernel));
    EXPECT_TRUE(sweepKernelSupported(portableKernel));
#if defined(__x86_64__)
    __builtin_cpu_init();
    const std::pair<std::string, bool> cpuHas[] = {{"avx2", __builtin_cpu_supports("avx2") != 0},
                                                   {"fma", __builtin_cpu_supports("fma") != 0},
                                                   {"avx512f", __builtin_cpu_supports("avx512f") != 0},
                                                   {"avx512ifma", __builtin_cpu_supports("avx512ifma") != 0}};
    for (SweepKernel kernel : allSweepKernels) {
        bool all = true;
        std::string target = sweepKernelTarget(kernel);
        for (std::size_t at = 0; at < target.size();) {
            const std::size_t comma = std::min(target.find(',', at), target.size());
            const std::string name = target.substr(at, comma - at);
            const auto known =
                std::find_if(std::begin(cpuHas), std::end(cpuHas), [&](const auto& isa) { return isa.first == name; });
            if (known == std::end(cpuHas)) {
                ADD_FAILURE() << sweepKernelName(kernel) << " is built for '" << name
                              << "', which this test cannot ask for";
                all = false;
            } else {
                all = all && known->second;
            }
            at = comma + 1;
        }
        EXPECT_EQ(sweepKernelSupported(kernel), all) << sweepKernelName(kernel) << " built for '" << target << "'";
    }
    EXPECT_STREQ(sweepKernelTarget(avx2Kernel), "avx2,fma");
    EXPECT_STREQ(sweepKernelTarget(avx512Kernel), "avx512f,fma");
    EXPECT_STREQ(sweepKernelTarget(avx512ifmaKernel), "avx512f,fma,avx512ifma");
#else
    EXPECT_FALSE(sweepKernelSupported(avx2Kernel));
    EXPECT_FALSE(sweepKernelSupported(avx512Kernel));
    EXPECT_FALSE(sweepKernelSupported(avx512ifmaKernel));
#endif
    const std::string names[] = {"plain", "portable", "avx2", "avx512", "avx512ifma"};
    for (SweepKernel kernel : allSweepKernels) {
        EXPECT_EQ(sweepKernelName(kernel), names[kernel]);
    }
}

// The height a shared sweep cuts its bands by: the one-cell kernels count
// 32 rows, a wavefront kernel its strip of registers times lanes.
TEST(SweepKernelTable, StripHeights)
{
    const SweepKernel saved = selectedSweepKernel();
    const int lanes[] = {0, 0, 4, 8, 8};
    for (SweepKernel kernel : allSweepKernels) {
        if (!selectSweepKernel(kernel)) {
            continue;
        }
        const int rows = sweepStripRows();
        if (lanes[kernel] == 0) {
            EXPECT_EQ(rows, 32) << sweepKernelName(kernel);
        } else {
            EXPECT_GT(rows, 0) << sweepKernelName(kernel);
            EXPECT_EQ(rows % lanes[kernel], 0) << sweepKernelName(kernel);
        }
    }
    selectSweepKernel(saved);
}

} // namespace
