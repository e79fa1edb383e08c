// Forward sweeps that start from a given top row and left column and keep
// the rows and columns between their blocks: every kernel and team size
// against a cell-by-cell recurrence.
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

struct Shape {
    int i0, j0, h, w, cutRows, cutCols;
};

struct Sums {
    std::vector<PathSum> row, rowCuts, colCuts;
};

// The recurrence cell by cell, seeded with top and left; keeps the same
// rows and columns the sweep is asked to keep.
Sums expectedSums(const Shape& q, const std::vector<PathSum>& top, const std::vector<PathSum>& left)
{
    const int kr = q.cutRows > 0 ? (q.h + q.cutRows - 1) / q.cutRows : 1;
    const int kc = q.cutCols > 0 ? (q.w + q.cutCols - 1) / q.cutCols : 1;
    Sums e{top, std::vector<PathSum>(static_cast<std::size_t>(kr - 1) * q.w),
           std::vector<PathSum>(static_cast<std::size_t>(kc - 1) * q.h)};
    for (int u = 0; u < q.h; ++u) {
        PathSum before = left[u];
        for (int v = 0; v < q.w; ++v) {
            e.row[v] = F(q.i0 + u, q.j0 + v, B, P) + std::max(before, e.row[v]);
            before = e.row[v];
            if (q.cutCols > 0 && (v + 1) % q.cutCols == 0 && v + 1 < q.w) {
                e.colCuts[static_cast<std::size_t>((v + 1) / q.cutCols - 1) * q.h + u] = before;
            }
        }
        if (q.cutRows > 0 && (u + 1) % q.cutRows == 0 && u + 1 < q.h) {
            std::copy(e.row.begin(), e.row.end(),
                      e.rowCuts.begin() + static_cast<std::ptrdiff_t>((u + 1) / q.cutRows - 1) * q.w);
        }
    }
    return e;
}

class CheckpointSweep : public PerKernelTest<SweepKernel> {
protected:
    void SetUp() override
    {
        PerKernelTest::SetUp();
        if (!IsSkipped()) {
            selectSweepKernel(GetParam());
        }
    }
};

TEST_P(CheckpointSweep, KeepsTheRowsAndColumnsBetweenBlocks)
{
    B = INT_MAX;
    P = 1000000007;
    std::mt19937_64 random(7);
    // Several bands and tiles; blocks that do and do not divide the sides,
    // one block across, and rows and columns near the top of the range.
    const Shape shapes[] = {{1, 1, 1000, 3000, 256, 300}, {17, 5, 700, 2100, 100, 1}, {60000, 62000, 600, 2500, 0, 512},
                            {3, 9, 513, 1025, 128, 0},    {1, 1, 40, 37, 7, 5},       {200, 300, 1, 5000, 1, 4096}};
    for (const Shape& q : shapes) {
        std::vector<PathSum> top(q.w);
        std::vector<PathSum> left(q.h);
        for (PathSum& x : top) {
            x = static_cast<PathSum>(random() % (1ull << 40));
        }
        for (PathSum& x : left) {
            x = static_cast<PathSum>(random() % (1ull << 40));
        }
        const Sums e = expectedSums(q, top, left);
        for (const int team : {1, 2, 3, 8}) {
            startTeam(team);
            Sums got{top, std::vector<PathSum>(e.rowCuts.size(), -1), std::vector<PathSum>(e.colCuts.size(), -1)};
            const SweepTask t{.i0 = q.i0,
                              .j0 = q.j0,
                              .s = +1,
                              .h = q.h,
                              .w = q.w,
                              .row = got.row.data(),
                              .leftIn = left.data(),
                              .cutRows = q.cutRows,
                              .cutCols = q.cutCols,
                              .rowCuts = got.rowCuts.data(),
                              .colCuts = got.colCuts.data()};
            sweepAllOnTeam(&t, 1);
            stopTeam();
            const std::string what = std::string(sweepKernelName(GetParam())) + " team " + std::to_string(team) +
                                     " i0=" + std::to_string(q.i0) + " j0=" + std::to_string(q.j0) +
                                     " h=" + std::to_string(q.h) + " w=" + std::to_string(q.w);
            ASSERT_TRUE(got.row == e.row) << what;
            ASSERT_TRUE(got.rowCuts == e.rowCuts) << what;
            ASSERT_TRUE(got.colCuts == e.colCuts) << what;
        }
    }
}

// A table keeps every cell, whether in the vector kernel's kept strips or
// row by row: whole strips and strips with rows over, tables exactly a
// strip wide and narrower, and the largest a walk asks for.
TEST_P(CheckpointSweep, TablesKeepEveryCell)
{
    B = INT_MAX;
    P = 1000000007;
    std::mt19937_64 random(3);
    const Shape shapes[] = {{1, 1, 128, 128, 0, 0},        {17, 5, 100, 128, 0, 0}, {300, 9, 32, 512, 0, 0},
                            {60000, 65000, 256, 64, 0, 0}, {5, 5, 70, 31, 0, 0},    {2, 3, 1, 200, 0, 0},
                            {9, 4, 64, 32, 0, 0},          {1, 1, 3, 3, 0, 0}};
    std::vector<PathSum> storage(TABLE_ENTRIES, -1);
    for (const Shape& q : shapes) {
        std::vector<PathSum> top(q.w);
        std::vector<PathSum> left(q.h);
        for (PathSum& x : top) {
            x = static_cast<PathSum>(random() % (1ull << 40));
        }
        for (PathSum& x : left) {
            x = static_cast<PathSum>(random() % (1ull << 40));
        }
        const SumTable table = sweepTable(q.i0, q.j0, q.h, q.w, top.data(), left.data(), storage.data());
        std::vector<PathSum> row = top;
        for (int u = 0; u < q.h; ++u) {
            PathSum before = left[u];
            for (int v = 0; v < q.w; ++v) {
                row[v] = F(q.i0 + u, q.j0 + v, B, P) + std::max(before, row[v]);
                before = row[v];
                ASSERT_EQ(tableCell(table, u, v), row[v])
                    << sweepKernelName(GetParam()) << " h=" << q.h << " w=" << q.w << " cell " << u << ", " << v;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, CheckpointSweep, testing::ValuesIn(allSweepKernels),
                         [](const testing::TestParamInfo<SweepKernel>& info) {
                             return std::string(sweepKernelName(info.param));
                         });

} // namespace
