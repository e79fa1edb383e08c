// Sweeps that carry crossing rows: every kernel and team size against a
// table of sums whose chains are walked back one cell at a time, the way the
// path's walk steps.
#include <algorithm>
#include <climits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sweep/strip_sweep.h"
#include "team/parallel_sweep.h"
#include "team/thread_team.h"
#include "tests/kernel_fixture.h"

namespace {

// Every crossEvery-th anti-diagonal after the sweep's first cell is crossed
// (0: none); the column left of the sweep always is.
struct Shape {
    int i0, j0, h, w, crossEvery;
};

// The anti-diagonals a sweep of the shape crosses, the end cell's included.
int crossedOf(const Shape& q)
{
    return q.crossEvery > 0 ? (q.h + q.w - 2) / q.crossEvery : 0;
}

// The entry of a sweep: the row above with its crossing rows, the column to
// the left with its crossing rows (empty: each row's own).
struct Entry {
    std::vector<PathSum> top, topFrom, left, leftFrom;
};

// crossCuts as a sweep leaves it: crossedOf(shape) columns of h entries,
// -1 where no cell of the sweep lies.
struct Crossings {
    std::vector<PathSum> row, rowFrom, lastOut, lastFrom, crossCuts;
};

// Every cell of a sweep: its sum by the recurrence and its crossing row as
// the walk's chain finds it: up while the sum above is at least the one to
// the left, out through the top with the row above's crossing row, out to
// the left of a crossed column with the row's own, out of the sweep's left
// with leftFrom. A chain's first step leads to a cell whose crossing row is
// known by then, so each cell takes that one's; then a cell on a crossed
// anti-diagonal keeps that one as its cut and takes its own row, where the
// chains through it meet the anti-diagonal. Column alsoCrossed, when above
// 0, is crossed as well.
struct Walked {
    int w;
    std::vector<PathSum> sum, from, cut;
    PathSum sumAt(int u, int v) const { return sum[static_cast<std::size_t>(u) * w + v]; }
    PathSum fromAt(int u, int v) const { return from[static_cast<std::size_t>(u) * w + v]; }
    PathSum cutAt(int u, int v) const { return cut[static_cast<std::size_t>(u) * w + v]; }
};

// The k of the crossed anti-diagonal (u, v) of the shape lies on, 0 for
// none, in a sweep whose first cell lies shift anti-diagonals before the
// shape's.
int crossingAt(const Shape& q, int u, int v, int shift = 0)
{
    const int d = u + v + shift;
    return q.crossEvery > 0 && d > 0 && d % q.crossEvery == 0 ? d / q.crossEvery : 0;
}

Walked walkedCells(const Shape& q, const Entry& e, int alsoCrossed = 0, int shift = 0)
{
    const int h = q.h, w = q.w;
    const std::size_t cells = static_cast<std::size_t>(h) * w;
    Walked c{w, std::vector<PathSum>(cells), std::vector<PathSum>(cells), std::vector<PathSum>(cells, -1)};
    auto at = [&](std::vector<PathSum>& t, int u, int v) -> PathSum& { return t[static_cast<std::size_t>(u) * w + v]; };
    auto crossed = [&](int v) { return v == 0 || v == alsoCrossed; };
    for (int u = 0; u < h; ++u) {
        for (int v = 0; v < w; ++v) {
            const PathSum above = u > 0 ? at(c.sum, u - 1, v) : e.top[v];
            const PathSum left = v > 0 ? at(c.sum, u, v - 1) : e.left[u];
            at(c.sum, u, v) = F(q.i0 + u, q.j0 + v, B, P) + std::max(above, left);
            // Right of a crossed column the chain's sums start afresh: the
            // cell to the left is a crossing, not a sum to compare with the
            // one above beyond the value it carries.
            if (above >= left) {
                at(c.from, u, v) = u > 0 ? at(c.from, u - 1, v) : e.topFrom[v];
            } else if (crossed(v)) {
                at(c.from, u, v) = v == 0 && !e.leftFrom.empty() ? e.leftFrom[u] : q.i0 + u;
            } else {
                at(c.from, u, v) = at(c.from, u, v - 1);
            }
            if (crossingAt(q, u, v, shift) > 0) {
                at(c.cut, u, v) = at(c.from, u, v);
                at(c.from, u, v) = q.i0 + u;
            }
        }
    }
    return c;
}

// Where the k-th crossed anti-diagonal of a sweep of h rows keeps its
// cells, for k = 1 .. count: a whole column of h entries each.
std::vector<std::ptrdiff_t> columnStarts(int count, int h)
{
    std::vector<std::ptrdiff_t> starts;
    for (int k = 1; k <= std::max(count, 1); ++k) {
        starts.push_back(static_cast<std::ptrdiff_t>(k - 1) * h);
    }
    return starts;
}

// The crossCuts of a sweep of the outer shape, from its walked cells, over
// the rows and columns of a patch dh rows and dw columns inside it, h x w;
// the rest -1.
std::vector<PathSum> walkedCuts(const Shape& outer, const Walked& c, int dh, int dw, int h, int w)
{
    std::vector<PathSum> cuts(static_cast<std::size_t>(crossedOf(outer)) * outer.h, -1);
    for (int u = dh; u < dh + h; ++u) {
        for (int v = dw; v < dw + w; ++v) {
            if (const int k = crossingAt(outer, u, v); k > 0) {
                cuts[static_cast<std::size_t>(k - 1) * outer.h + u] = c.cutAt(u, v);
            }
        }
    }
    return cuts;
}

// What a sweep of the shape returns, from the walked cells.
Crossings walkedCrossings(const Shape& q, const Entry& e)
{
    const Walked c = walkedCells(q, e);
    Crossings out;
    for (int v = 0; v < q.w; ++v) {
        out.row.push_back(c.sumAt(q.h - 1, v));
        out.rowFrom.push_back(c.fromAt(q.h - 1, v));
    }
    for (int u = 0; u < q.h; ++u) {
        out.lastOut.push_back(c.sumAt(u, q.w - 1));
        out.lastFrom.push_back(c.fromAt(u, q.w - 1));
    }
    out.crossCuts = walkedCuts(q, c, 0, 0, q.h, q.w);
    return out;
}

// A fresh sweep's entry: zero sums, the first row as every crossing row of
// the row above, and the column to the left crossed.
Entry freshEntry(const Shape& q)
{
    return Entry{std::vector<PathSum>(q.w, 0), std::vector<PathSum>(q.w, q.i0), std::vector<PathSum>(q.h, 0), {}};
}

// Entries that tie with the grid's sums often: small values, and crossing
// rows anywhere at or above the row they belong to (none below row 0). No
// sweep of a grid hands a patch such entries.
Entry randomEntry(const Shape& q, std::mt19937_64& random, bool ownRows)
{
    Entry e;
    for (int v = 0; v < q.w; ++v) {
        e.top.push_back(static_cast<PathSum>(random() % 6));
        e.topFrom.push_back(std::max<PathSum>(0, q.i0 - 1 - static_cast<PathSum>(random() % 3)));
    }
    for (int u = 0; u < q.h; ++u) {
        e.left.push_back(static_cast<PathSum>(random() % 6));
        if (!ownRows) {
            e.leftFrom.push_back(std::max<PathSum>(0, q.i0 + u - static_cast<PathSum>(random() % 4)));
        }
    }
    return e;
}

std::string describe(const Shape& q)
{
    return "B=" + std::to_string(B) + " P=" + std::to_string(P) + " i0=" + std::to_string(q.i0) +
           " j0=" + std::to_string(q.j0) + " h=" + std::to_string(q.h) + " w=" + std::to_string(q.w);
}

struct Weights {
    int b, p;
};
// Mostly tie-heavy: all-zero weights, two or three values, and one grid of
// large weights where the sums tie rarely.
const Weights weights[] = {{1, 2}, {7, 3}, {0, 5}, {-5, 2}, {INT_MAX, 1000000007}};

class CrossingKernel : public PerKernelTest<SweepKernel> {};

// One kernel call: the sums of sweepPatch, and crossing rows as the walk
// finds them, for a fresh sweep and for a patch inside one (a few rows and
// columns in, its left column crossed or not), with the edge column carried
// in place, over shapes that fill whole strips, leave rows over and are
// narrower than a strip, crossing anti-diagonals none, every one, or a few
// apart, so that crossed steps fall in a strip's first steps, its middle
// and its last.
TEST_P(CrossingKernel, CarriesTheWalksCrossingRows)
{
    ASSERT_TRUE(selectSweepKernel(GetParam()));
    std::mt19937_64 random(11);
    const Shape shapes[] = {{1, 1, 70, 90, 13},   {5, 3, 64, 129, 64},         {300, 200, 37, 5, 2},
                            {2, 9, 1, 40, 1},     {65000, 65400, 100, 134, 0}, {9, 1, 3, 2, 1},
                            {1, 1, 130, 300, 63}, {40, 7, 96, 75, 31}};
    for (const Weights& wt : weights) {
        B = wt.b;
        P = wt.p;
        for (const Shape& q : shapes) {
            for (int variant = 0; variant < 3; ++variant) {
                // The patch lies dh rows and dw columns inside a fresh sweep
                // whose columns left of the patch are crossed only at its own
                // left, or also at the patch's (variant 2).
                const int dh = variant == 0 ? 0 : std::min<int>(q.i0 - 1, 1 + static_cast<int>(random() % 5));
                const int dw = variant == 0 ? 0 : std::min<int>(q.j0 - 1, 1 + static_cast<int>(random() % 5));
                const bool ownRows = variant != 1 || dw == 0;
                const Shape outer{q.i0 - dh, q.j0 - dw, q.h + dh, q.w + dw, q.crossEvery};
                const Walked cells = walkedCells(outer, freshEntry(outer), ownRows ? dw : 0);
                Entry e;
                for (int v = 0; v < q.w; ++v) {
                    e.top.push_back(dh > 0 ? cells.sumAt(dh - 1, dw + v) : 0);
                    e.topFrom.push_back(dh > 0 ? cells.fromAt(dh - 1, dw + v) : outer.i0);
                }
                for (int u = 0; u < q.h; ++u) {
                    e.left.push_back(dw > 0 ? cells.sumAt(dh + u, dw - 1) : 0);
                    if (!ownRows) {
                        e.leftFrom.push_back(cells.fromAt(dh + u, dw - 1));
                    }
                }
                Crossings expected;
                for (int v = 0; v < q.w; ++v) {
                    expected.row.push_back(cells.sumAt(dh + q.h - 1, dw + v));
                    expected.rowFrom.push_back(cells.fromAt(dh + q.h - 1, dw + v));
                }
                for (int u = 0; u < q.h; ++u) {
                    expected.lastOut.push_back(cells.sumAt(dh + u, dw + q.w - 1));
                    expected.lastFrom.push_back(cells.fromAt(dh + u, dw + q.w - 1));
                }
                const std::vector<PathSum> expectedCuts = walkedCuts(outer, cells, dh, dw, q.h, q.w);
                const std::vector<std::ptrdiff_t> starts = columnStarts(crossedOf(outer), outer.h);
                // The patch's own walk agrees, with the entries in hand.
                const Walked own = walkedCells(q, e, 0, dh + dw);
                for (int v = 0; v < q.w; ++v) {
                    ASSERT_EQ(own.sumAt(q.h - 1, v), expected.row[v]);
                    ASSERT_EQ(own.fromAt(q.h - 1, v), expected.rowFrom[v]);
                }
                for (int u = 0; u < q.h; ++u) {
                    ASSERT_EQ(own.sumAt(u, q.w - 1), expected.lastOut[u]);
                    ASSERT_EQ(own.fromAt(u, q.w - 1), expected.lastFrom[u]);
                }

                const bool zero = dw == 0;
                Crossings got{e.top, e.topFrom, e.left, ownRows ? std::vector<PathSum>(q.h, -9) : e.leftFrom,
                              std::vector<PathSum>(expectedCuts.size(), -1)};
                // The last column goes over the left one, as a sweep cut into
                // patches carries it.
                sweepCrossingPatch(CrossingPatch{.i0 = q.i0,
                                                 .j0 = q.j0,
                                                 .h = q.h,
                                                 .w = q.w,
                                                 .row = got.row.data(),
                                                 .rowFrom = got.rowFrom.data(),
                                                 .lastOut = got.lastOut.data(),
                                                 .lastFrom = got.lastFrom.data(),
                                                 .leftIn = zero ? nullptr : got.lastOut.data(),
                                                 .leftFrom = ownRows ? nullptr : got.lastFrom.data(),
                                                 .crossFrom = outer.i0 + outer.j0,
                                                 .crossEvery = q.crossEvery,
                                                 .crossCuts = got.crossCuts.data(),
                                                 .cutStart = starts.data(),
                                                 .cutRow = dh});
                const std::string what = std::string(sweepKernelName(GetParam())) + " variant " +
                                         std::to_string(variant) + " " + describe(q);
                if (zero && dh == 0) {
                    // A sweep from zeros: its sums are sweepPatch's.
                    std::vector<PathSum> row(q.w, 0), last(q.h, -1);
                    sweepPatch(Patch{.i0 = q.i0,
                                     .j0 = q.j0,
                                     .s = +1,
                                     .h = q.h,
                                     .w = q.w,
                                     .row = row.data(),
                                     .lastOut = last.data()});
                    ASSERT_TRUE(row == got.row) << what;
                    ASSERT_TRUE(last == got.lastOut) << what;
                }
                ASSERT_TRUE(got.row == expected.row) << what;
                ASSERT_TRUE(got.lastOut == expected.lastOut) << what;
                ASSERT_TRUE(got.rowFrom == expected.rowFrom) << what;
                ASSERT_TRUE(got.lastFrom == expected.lastFrom) << what;
                ASSERT_TRUE(got.crossCuts == expectedCuts) << what;
            }
        }
    }
}

// On entries no sweep of a grid hands a patch, the walk's chain and the
// rule of the smaller crossing row part ways; every kernel still keeps the
// same rule, so that no kernel's crossing rows differ from another's on any
// entry, crossed anti-diagonals included (here counted from two
// anti-diagonals before the patch's first cell).
TEST_P(CrossingKernel, KeepsThePlainKernelsRuleOnAnyEntry)
{
    std::mt19937_64 random(23);
    const Shape shapes[] = {{1, 1, 70, 90, 7}, {5, 3, 64, 129, 64}, {65000, 65400, 100, 134, 1}, {3, 3, 40, 50, 0}};
    for (const Weights& wt : weights) {
        B = wt.b;
        P = wt.p;
        for (const Shape& q : shapes) {
            for (const bool ownRows : {true, false}) {
                const Entry e = randomEntry(q, random, ownRows);
                Crossings runs[2];
                for (int k = 0; k < 2; ++k) {
                    ASSERT_TRUE(selectSweepKernel(k == 0 ? plainKernel : GetParam()));
                    Crossings& c = runs[k];
                    const int crossed = q.crossEvery > 0 ? (q.h + q.w) / q.crossEvery : 0;
                    const std::vector<std::ptrdiff_t> starts = columnStarts(crossed, q.h);
                    c = Crossings{e.top, e.topFrom, e.left, ownRows ? std::vector<PathSum>(q.h, -9) : e.leftFrom,
                                  std::vector<PathSum>(static_cast<std::size_t>(crossed) * q.h, -1)};
                    sweepCrossingPatch(CrossingPatch{.i0 = q.i0,
                                                     .j0 = q.j0,
                                                     .h = q.h,
                                                     .w = q.w,
                                                     .row = c.row.data(),
                                                     .rowFrom = c.rowFrom.data(),
                                                     .lastOut = c.lastOut.data(),
                                                     .lastFrom = c.lastFrom.data(),
                                                     .leftIn = c.lastOut.data(),
                                                     .leftFrom = ownRows ? nullptr : c.lastFrom.data(),
                                                     .crossFrom = q.i0 + q.j0 - 2,
                                                     .crossEvery = q.crossEvery,
                                                     .crossCuts = c.crossCuts.data(),
                                                     .cutStart = starts.data()});
                }
                const std::string what =
                    std::string(sweepKernelName(GetParam())) + (ownRows ? " own rows " : " ") + describe(q);
                EXPECT_TRUE(runs[1].row == runs[0].row) << what;
                EXPECT_TRUE(runs[1].rowFrom == runs[0].rowFrom) << what;
                EXPECT_TRUE(runs[1].lastOut == runs[0].lastOut) << what;
                EXPECT_TRUE(runs[1].lastFrom == runs[0].lastFrom) << what;
                EXPECT_TRUE(runs[1].crossCuts == runs[0].crossCuts) << what;
            }
        }
    }
}

// A whole sweep on the team: bands, tiles and crossed anti-diagonals in any
// relation to each other, the crossing rows of every cell on a crossed
// anti-diagonal kept, the end cell's among them where it is crossed.
TEST_P(CrossingKernel, SharedSweepKeepsEveryCrossedAntiDiagonal)
{
    ASSERT_TRUE(selectSweepKernel(GetParam()));
    const Shape shapes[] = {{1, 1, 1100, 3000, 128}, {17, 5, 700, 2100, 300}, {60000, 62000, 600, 2500, 512},
                            {3, 9, 513, 1025, 1},    {1, 1, 40, 37, 5},       {1, 1, 300, 4000, 4000},
                            {1, 1, 600, 1500, 2098}, {2, 2, 1025, 2049, 0}};
    for (const Weights& wt : {weights[0], weights[1], weights[4]}) {
        B = wt.b;
        P = wt.p;
        for (const Shape& q : shapes) {
            const Entry e = freshEntry(q);
            const Crossings expected = walkedCrossings(q, e);
            const std::vector<std::ptrdiff_t> starts = columnStarts(crossedOf(q), q.h);
            for (const int team : {1, 2, 3, 8}) {
                startTeam(team);
                Crossings got{e.top, e.topFrom, {}, {}, std::vector<PathSum>(expected.crossCuts.size(), -1)};
                const SweepTask t{.i0 = q.i0,
                                  .j0 = q.j0,
                                  .s = +1,
                                  .h = q.h,
                                  .w = q.w,
                                  .row = got.row.data(),
                                  .rowFrom = got.rowFrom.data(),
                                  .crossDiagonals = q.crossEvery,
                                  .crossCuts = got.crossCuts.data(),
                                  .crossStarts = starts.data()};
                sweepAllOnTeam(&t, 1);
                stopTeam();
                const std::string what =
                    std::string(sweepKernelName(GetParam())) + " team " + std::to_string(team) + " " + describe(q);
                ASSERT_TRUE(got.row == expected.row) << what;
                ASSERT_TRUE(got.rowFrom == expected.rowFrom) << what;
                ASSERT_TRUE(got.crossCuts == expected.crossCuts) << what;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, CrossingKernel, testing::ValuesIn(allSweepKernels),
                         [](const testing::TestParamInfo<SweepKernel>& info) {
                             return std::string(sweepKernelName(info.param));
                         });

} // namespace
