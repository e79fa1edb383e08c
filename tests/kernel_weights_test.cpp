// The fast kernels' weights, in their plain and their crossing-row forms,
// against the exact remainder where the argument for their exactness is
// tight: every small modulus of either sign, the extremes, random moduli,
// and cells whose XOR comes near 2^47 or lands on, or just below, a
// multiple of the modulus. A weight that is off by one
// quotient step shows as a wrong sum in the cell's column.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "sweep/strip_sweep.h"
#include "tests/kernel_fixture.h"

namespace {

// The largest row and column of any grid the kernels sweep.
constexpr int FAR = 65534;

// The entry row falls from column to column by more than a column of
// weights can add, so every cell's best predecessor is the one above it:
// the last row then holds each column's sum of weights over the entry value,
// and the last values the running sums of the last column. Every weight
// counts in the result; none can hide behind a larger neighbour.
std::vector<PathSum> fallingEntry(const Sweep& q)
{
    const PathSum drop = (PathSum{q.h} + 1) * (P < 0 ? -PathSum{P} : PathSum{P});
    std::vector<PathSum> entry(q.w);
    for (int v = 0; v < q.w; ++v) {
        entry[v] = (q.w - v) * drop;
    }
    return entry;
}

std::vector<PathSum> columnSums(SweepKernel kernel, const Sweep& q)
{
    return runSweep(kernel, q, fallingEntry(q));
}

// The same from the kernel's crossing form, which finds the weights its own
// way, for a forward sweep.
std::vector<PathSum> crossingColumnSums(SweepKernel kernel, const Sweep& q)
{
    EXPECT_TRUE(selectSweepKernel(kernel));
    std::vector<PathSum> row = fallingEntry(q);
    std::vector<PathSum> rowFrom(q.w, q.i0), last(q.h, -7), lastFrom(q.h);
    sweepCrossingPatch(CrossingPatch{.i0 = q.i0,
                                     .j0 = q.j0,
                                     .h = q.h,
                                     .w = q.w,
                                     .row = row.data(),
                                     .rowFrom = rowFrom.data(),
                                     .lastOut = last.data(),
                                     .lastFrom = lastFrom.data()});
    row.insert(row.end(), last.begin(), last.end());
    return row;
}

// A sweep over rows i0 .. i0+h-1 and columns j0 .. j0+w-1, from the upper
// left (s = 1) or from the lower right (s = -1).
Sweep over(int i0, int j0, int h, int w, int s)
{
    return s > 0 ? Sweep{i0, j0, 1, h, w} : Sweep{i0 + h - 1, j0 + w - 1, -1, h, w};
}

// A multiplier m below 2^16 for which x = m * 2^30 leaves r modulo |P| and
// x / |P| lies just below a power of two, the quotients where a reciprocal
// rounded the wrong way errs first; -1 when none is near.
int tightMultiplier(std::int64_t r)
{
    const std::int64_t d = P < 0 ? -std::int64_t{P} : std::int64_t{P};
    std::int64_t top = d;
    while (top * 2 <= std::int64_t{1} << 46) {
        top *= 2;
    }
    for (std::int64_t m = (top - 1) >> 30, tries = 0; m > 1 && tries < 8192; --m, ++tries) {
        if ((m << 30) % d == (r + d) % d) {
            return static_cast<int>(m);
        }
    }
    return -1;
}

// The moduli tried: every one in 1..4096 and -1..-4096, the extremes, and
// random ones of every size (the top bits of a draw, cut to a random length).
const std::vector<int>& moduli()
{
    static const std::vector<int> all = [] {
        std::vector<int> list;
        for (int p = 1; p <= 4096; ++p) {
            list.push_back(p);
            list.push_back(-p);
        }
        list.insert(list.end(), {INT_MAX, -INT_MAX, INT_MIN});
        std::mt19937_64 random(20261218);
        while (list.size() < 8192 + 3 + 3000) {
            const auto draw = static_cast<std::uint32_t>(random() >> 32) >> (random() % 31);
            const int p = static_cast<int>(draw) * (list.size() % 2 ? -1 : 1);
            if (p != 0) {
                list.push_back(p);
            }
        }
        return list;
    }();
    return all;
}

// The moduli are dealt out to a few shards, so that CTest runs them side by
// side.
constexpr int SHARDS = 4;

class KernelWeights : public PerKernelTest<std::tuple<SweepKernel, int>> {
protected:
    // All sweeps of one modulus, the kernel against the plain kernel.
    void expectExactFor(int p, std::mt19937_64&& random)
    {
        P = p;
        // Tall enough for a strip of every height the wavefront kernels
        // have (eight registers, then one), wide enough to skew.
        const int h = 72, w = 64;
        // Each sweep but the first goes one way, the way changing with P.
        const int s = p % 2 != 0 ? 1 : -1;
        struct Multiplier {
            int b;
            std::vector<Sweep> sweeps;
        };
        std::vector<Multiplier> cases;
        // B = 2^30: x = (i XOR (j+1)) * 2^30. Top rows against the first
        // columns (and the other way round) put x just under 2^47, and a
        // row over an aligned block of 64 values of j+1 meets 64
        // consecutive multipliers, so every residue of a small modulus; the
        // targeted cells put a multiple of P, and one below a multiple,
        // where the quotient is tightest.
        Multiplier pow30{1 << 30, {}};
        pow30.sweeps.push_back(over(FAR - h + 1, 63, h, w, 1));
        pow30.sweeps.push_back(over(FAR - h + 1, 63, h, w, -1));
        pow30.sweeps.push_back(over(1, 65407, h, w, s));
        for (const std::int64_t r : {std::int64_t{0}, std::int64_t{-1}}) {
            const int m = tightMultiplier(r);
            if (m < 0) {
                continue;
            }
            // A row whose XOR with m is a column of the grid.
            for (const int i : {FAR - 1, 2}) {
                const int j = (m ^ i) - 1;
                if (j < 1 || j > FAR) {
                    continue;
                }
                pow30.sweeps.push_back(
                    over(std::clamp(i - h / 2, 1, FAR - h + 1), std::clamp(j - w / 2, 1, FAR - w + 1), h, w, s));
                break;
            }
        }
        cases.push_back(pow30);
        // B = -2^31: x = ((i-1) XOR j) * 2^31, the largest x of all.
        Multiplier min{INT_MIN, {}};
        min.sweeps.push_back(over(FAR - h + 1, 1, h, w, -s));
        cases.push_back(min);
        // A random multiplier at three corners of the largest grid.
        Multiplier any{static_cast<int>(random() >> 32), {}};
        any.sweeps.push_back(over(FAR - h + 1, 1, h, w, s));
        any.sweeps.push_back(over(1, FAR - w + 1, h, w, -s));
        any.sweeps.push_back(over(FAR - h + 1, FAR - w + 1, h, w, s));
        cases.push_back(any);
        for (const Multiplier& c : cases) {
            B = c.b;
            for (const Sweep& q : c.sweeps) {
                const std::vector<PathSum> expected = columnSums(plainKernel, q);
                const std::vector<PathSum> got = columnSums(kernel(), q);
                if (got != expected) {
                    FAIL() << sweepKernelName(kernel()) << ": wrong weights for P=" << P << " B=" << B << " i0=" << q.i0
                           << " j0=" << q.j0 << " s=" << q.s << " h=" << q.h << " w=" << q.w;
                }
                if (q.s > 0 && crossingColumnSums(kernel(), q) != expected) {
                    FAIL() << sweepKernelName(kernel()) << ": wrong weights with crossing rows for P=" << P
                           << " B=" << B << " i0=" << q.i0 << " j0=" << q.j0 << " h=" << q.h << " w=" << q.w;
                }
            }
        }
    }
};

TEST_P(KernelWeights, ExactWhereTheRoundingIsTight)
{
    const std::vector<int>& all = moduli();
    for (std::size_t k = static_cast<std::size_t>(std::get<1>(GetParam())); k < all.size(); k += SHARDS) {
        expectExactFor(all[k], std::mt19937_64(k));
        if (HasFatalFailure()) {
            return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, KernelWeights,
                         testing::Combine(testing::Values(portableKernel, avx2Kernel, avx512Kernel, avx512ifmaKernel),
                                          testing::Range(0, SHARDS)),
                         [](const testing::TestParamInfo<std::tuple<SweepKernel, int>>& info) {
                             return std::string(sweepKernelName(std::get<0>(info.param))) + "_" +
                                    std::to_string(std::get<1>(info.param));
                         });

} // namespace
