#include <algorithm>
#include <cstdlib>
#include <iterator>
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
    int i0, j0, s, h, w, lastRows;
};

// One sweep's own buffers: its row, seeded with entry values, and its
// per-row last values, which start at a marker no sweep writes.
struct Buffers {
    std::vector<PathSum> row;
    std::vector<PathSum> last;
};

SweepTask taskOn(const Shape& q, Buffers& b)
{
    // Both buffers are addressed backwards for s = -1.
    PathSum* row = q.s > 0 ? b.row.data() : b.row.data() + q.w - 1;
    PathSum* last = q.s > 0 ? b.last.data() : b.last.data() + q.h - 1;
    return SweepTask{
        .i0 = q.i0, .j0 = q.j0, .s = q.s, .h = q.h, .w = q.w, .row = row, .lastOut = last, .lastOutRows = q.lastRows};
}

std::string describe(const Shape& q)
{
    return "i0=" + std::to_string(q.i0) + " j0=" + std::to_string(q.j0) + " s=" + std::to_string(q.s) +
           " h=" + std::to_string(q.h) + " w=" + std::to_string(q.w) + " lastRows=" + std::to_string(q.lastRows) +
           " B=" + std::to_string(B) + " P=" + std::to_string(P);
}

// Random sweeps of every kind the solvers make, several at once on disjoint
// buffers, with each team size and each kernel against the plain kernel on
// one thread: rows and last values must agree to the bit, and lastOut must
// stay untouched past lastRows.
using SharedSweeps = PerKernelTest<SweepKernel>;

TEST_P(SharedSweeps, AgreeWithOneThreadAndThePlainKernel)
{
    std::mt19937 random(2024);
    // Widths around the band height and the block of columns between two
    // reports, heights that are not a multiple of a band, and far corners
    // of the largest grid.
    const int widths[] = {1, 2, 31, 32, 33, 63, 64, 65, 200, 511, 1000, 4100};
    const int heights[] = {1, 2, 31, 32, 33, 64, 65, 97, 300, 1025};
    const int teams[] = {1, 2, 3, 8, 40};
    const int maxSide = 65534;
    for (int round = 0; round < 60; ++round) {
        B = round % 5 == 0 ? INT_MIN : round % 5 == 1 ? -1 : static_cast<int>(random());
        P = round % 4 == 0 ? INT_MIN : round % 4 == 1 ? 7 : static_cast<int>(random() % 2000000000) + 1;
        std::vector<Shape> shapes;
        std::vector<Buffers> expected, got;
        const int count = 1 + round % 3;
        for (int x = 0; x < count; ++x) {
            Shape q{};
            q.s = (round + x) % 2 ? 1 : -1;
            q.h = heights[random() % std::size(heights)];
            q.w = widths[random() % std::size(widths)];
            q.lastRows = (round + x) % 3 == 0 ? q.h : (round + x) % 3 == 1 ? q.h - 1 : 0;
            const bool atEdge = round % 4 == 0;
            const int rowFar = atEdge ? maxSide : q.h + static_cast<int>(random() % (maxSide - q.h + 1));
            const int colFar = atEdge ? maxSide : q.w + static_cast<int>(random() % (maxSide - q.w + 1));
            q.i0 = q.s > 0 ? rowFar - q.h + 1 : rowFar;
            q.j0 = q.s > 0 ? colFar - q.w + 1 : colFar;
            Buffers entry{std::vector<PathSum>(q.w, 0), std::vector<PathSum>(q.h, -7)};
            if (x % 2 == 1) {
                // A seeded entry row, as a later strip of the same sweep sees it.
                for (PathSum& e : entry.row) {
                    e = static_cast<PathSum>(random() % 1000000) * 1000;
                }
            }
            shapes.push_back(q);
            expected.push_back(entry);
            got.push_back(entry);
        }
        ASSERT_TRUE(selectSweepKernel(plainKernel));
        for (int x = 0; x < count; ++x) {
            const SweepTask t = taskOn(shapes[x], expected[x]);
            sweepRectangle(t.i0, t.j0, t.s, t.lastOutRows, t.w, t.row, t.lastOut);
            sweepRectangle(t.i0 + t.s * t.lastOutRows, t.j0, t.s, t.h - t.lastOutRows, t.w, t.row, nullptr);
        }
        ASSERT_TRUE(selectSweepKernel(GetParam()));
        const int team = teams[round % std::size(teams)];
        startTeam(team);
        std::vector<SweepTask> tasks;
        for (int x = 0; x < count; ++x) {
            tasks.push_back(taskOn(shapes[x], got[x]));
        }
        sweepAllOnTeam(tasks.data(), count);
        stopTeam();
        for (int x = 0; x < count; ++x) {
            ASSERT_EQ(got[x].row, expected[x].row) << describe(shapes[x]) << " team " << team;
            ASSERT_EQ(got[x].last, expected[x].last) << describe(shapes[x]) << " team " << team;
        }
    }
}

// A sweep large enough that sweepWhereItPays hands it to the team, with
// more members than the machine may have cores. The workers must take part:
// the caller could run every tile alone, if no worker woke in time, so each
// team size gets a few tries to show a tile run by a worker, and every try
// must give the one-thread result.
TEST_P(SharedSweeps, LargeSweepOnEveryTeamSize)
{
    B = 2147483647;
    P = 1000000007;
    const Shape q{65534, 65534, -1, 3000, 3000, 3000};
    Buffers expected{std::vector<PathSum>(q.w, 0), std::vector<PathSum>(q.h, -7)};
    ASSERT_TRUE(selectSweepKernel(plainKernel));
    const SweepTask e = taskOn(q, expected);
    sweepRectangle(e.i0, e.j0, e.s, e.h, e.w, e.row, e.lastOut);
    ASSERT_TRUE(selectSweepKernel(GetParam()));
    for (int team : {2, 3, 8, 33}) {
        startTeam(team);
        const long long before = tilesRunByWorkers();
        for (int attempt = 0; attempt < 50 && tilesRunByWorkers() == before; ++attempt) {
            Buffers got{std::vector<PathSum>(q.w, 0), std::vector<PathSum>(q.h, -7)};
            const SweepTask t = taskOn(q, got);
            sweepWhereItPays(&t, 1);
            ASSERT_EQ(got.row, expected.row) << "team " << team;
            ASSERT_EQ(got.last, expected.last) << "team " << team;
        }
        stopTeam();
        EXPECT_GT(tilesRunByWorkers(), before) << "no worker ran a tile, team " << team;
    }
}

// Many sweeps at once on a large team, again and again: a tile that a worker
// starts before the band above has finished its columns, or a caller that
// returns before the workers are done, shows as a wrong row sooner or later.
TEST_P(SharedSweeps, WorkersShareManySweepsAtOnce)
{
    B = -1234567891;
    P = 65521;
    std::vector<Shape> shapes;
    for (int x = 0; x < 6; ++x) {
        const int h = 700 + 97 * x, w = 2100 + 611 * x;
        const int s = x % 2 ? 1 : -1;
        shapes.push_back(Shape{s > 0 ? 1 + 1000 * x : 65534 - 1000 * x, s > 0 ? 1 : 65534, s, h, w, x % 3 ? h : 0});
    }
    std::vector<Buffers> expected;
    ASSERT_TRUE(selectSweepKernel(plainKernel));
    for (const Shape& q : shapes) {
        expected.push_back(Buffers{std::vector<PathSum>(q.w, 0), std::vector<PathSum>(q.h, -7)});
        const SweepTask t = taskOn(q, expected.back());
        sweepRectangle(t.i0, t.j0, t.s, t.lastOutRows, t.w, t.row, t.lastOut);
        sweepRectangle(t.i0 + t.s * t.lastOutRows, t.j0, t.s, t.h - t.lastOutRows, t.w, t.row, nullptr);
    }
    ASSERT_TRUE(selectSweepKernel(GetParam()));
    startTeam(8);
    const long long before = tilesRunByWorkers();
    for (int round = 0; round < 10; ++round) {
        std::vector<Buffers> got;
        std::vector<SweepTask> tasks;
        for (const Shape& q : shapes) {
            got.push_back(Buffers{std::vector<PathSum>(q.w, 0), std::vector<PathSum>(q.h, -7)});
        }
        for (std::size_t x = 0; x < shapes.size(); ++x) {
            tasks.push_back(taskOn(shapes[x], got[x]));
        }
        sweepAllOnTeam(tasks.data(), static_cast<int>(tasks.size()));
        for (std::size_t x = 0; x < shapes.size(); ++x) {
            ASSERT_EQ(got[x].row, expected[x].row) << describe(shapes[x]) << " round " << round;
            ASSERT_EQ(got[x].last, expected[x].last) << describe(shapes[x]) << " round " << round;
        }
    }
    stopTeam();
    EXPECT_GT(tilesRunByWorkers(), before);
}

// What runs on the caller alone: a team of one, and sweeps too small to
// repay waking the team.
TEST(SharedSweepCount, NothingIsSharedWhereItMustNotBe)
{
    B = 77;
    P = 1000;
    std::vector<PathSum> row(3000, 0), last(3000, 0);
    const SweepTask large{
        .i0 = 1, .j0 = 1, .s = 1, .h = 3000, .w = 3000, .row = row.data(), .lastOut = last.data(), .lastOutRows = 3000};
    const long long before = tilesRunByWorkers();
    sweepAllOnTeam(&large, 1);
    EXPECT_EQ(tilesRunByWorkers(), before);
    startTeam(8);
    const SweepTask small{
        .i0 = 1, .j0 = 1, .s = 1, .h = 300, .w = 300, .row = row.data(), .lastOut = last.data(), .lastOutRows = 300};
    for (int round = 0; round < 20; ++round) {
        sweepWhereItPays(&small, 1);
    }
    stopTeam();
    EXPECT_EQ(tilesRunByWorkers(), before);
}

// The tiles the last job reports are its cut, band after band of each
// sweep, each band from the left: a forward sweep of 5000 columns in tiles
// of 1024 (five across), a backward one of 100 columns in one. Who ran
// them and when is noted only with the benchmark switch, and never
// outside the team or out of order.
TEST(SharedSweepTiles, TheLastJobReportsItsCut)
{
    B = 2147483647;
    P = 1000000007;
    std::vector<PathSum> row0(5000, 0), row1(100, 0), last1(130, 0);
    const SweepTask tasks[] = {
        {.i0 = 1, .j0 = 1, .s = 1, .h = 300, .w = 5000, .row = row0.data()},
        {.i0 = 65534,
         .j0 = 65534,
         .s = -1,
         .h = 130,
         .w = 100,
         .row = row1.data() + 99,
         .lastOut = last1.data() + 129,
         .lastOutRows = 130},
    };
    startTeam(3);
    sweepAllOnTeam(tasks, 2);
    const int count = lastSharedJobTiles(nullptr, 0);
    std::vector<SharedTile> tiles(count + 1, SharedTile{-7, -7, -7, -7, -7, -7});
    EXPECT_EQ(lastSharedJobTiles(tiles.data(), count), count);
    stopTeam();
    const int rows = sweepStripRows() * 4;
    const int bands[] = {(300 + rows - 1) / rows, (130 + rows - 1) / rows};
    const int across[] = {5, 1};
    ASSERT_EQ(count, bands[0] * across[0] + bands[1] * across[1]);
    int k = 0;
    for (int x = 0; x < 2; ++x) {
        for (int b = 0; b < bands[x]; ++b) {
            for (int c = 0; c < across[x]; ++c, ++k) {
                const SharedTile& t = tiles[k];
                EXPECT_EQ(t.sweep, x) << "tile " << k;
                EXPECT_EQ(t.band, b) << "tile " << k;
                EXPECT_EQ(t.column, c) << "tile " << k;
                if (t.member < 0) {
                    EXPECT_EQ(t.member, -1) << "tile " << k;
                    EXPECT_EQ(t.begun, 0) << "tile " << k;
                    EXPECT_EQ(t.ended, 0) << "tile " << k;
                } else {
                    EXPECT_LT(t.member, 3) << "tile " << k;
                    EXPECT_LE(t.begun, t.ended) << "tile " << k;
                }
            }
        }
    }
    // Past the count, nothing is written.
    EXPECT_EQ(tiles[count].sweep, -7);
}

INSTANTIATE_TEST_SUITE_P(Kernels, SharedSweeps,
                         testing::Values(plainKernel, portableKernel, avx2Kernel, avx512Kernel, avx512ifmaKernel),
                         [](const testing::TestParamInfo<SweepKernel>& info) {
                             return std::string(sweepKernelName(info.param));
                         });

// A job just at one of its capacities is shared, and one past it runs on
// the caller, both with the one-thread, plain-kernel bytes. The jobs are
// forward sweeps from (1, 1) made of pieces whose cut does not depend on
// the kernel's strip height: with a checkpoint every row a band is one row,
// and with a checkpoint every column a sweep of fewer than 16 columns (the
// tiles a checkpointed sweep is cut into across) has a tile per column.
// Every other sweep here is at most 1024 columns wide, one tile across.
struct Piece {
    int copies, h, w, cutRows, cutCols;
};
struct CapacityCase {
    const char* limit;
    std::vector<Piece> at;   // exactly the capacity
    std::vector<Piece> past; // one more
};

std::vector<CapacityCase> capacityCases()
{
    // Tiles: pieces of 15 tiles a row, topped up by one-tile rows, so that
    // the bands stay far below their own capacity.
    const int wide = MAX_TILES / 15 - 1;
    const int rest = MAX_TILES - 15 * wide;
    return {
        {"sweeps", {{MAX_SWEEPS, 1, 1, 0, 0}}, {{MAX_SWEEPS + 1, 1, 1, 0, 0}}},
        {"bands", {{1, MAX_BANDS, 1, 1, 0}}, {{1, MAX_BANDS + 1, 1, 1, 0}}},
        {"tiles", {{1, wide, 15, 1, 1}, {1, rest, 1, 1, 0}}, {{1, wide, 15, 1, 1}, {1, rest + 1, 1, 1, 0}}},
        {"edge rows", {{2, MAX_EDGES / 2, 1, 0, 0}}, {{1, MAX_EDGES / 2, 1, 0, 0}, {1, MAX_EDGES / 2 + 1, 1, 0, 0}}},
    };
}

// One sweep's row and checkpoints.
struct CutBuffers {
    std::vector<PathSum> row, rowCuts, colCuts;
    bool operator==(const CutBuffers&) const = default;
};

// Sweeps the pieces in one call on a team of that many members and returns
// what each sweep left, with the number of calls that ran as a job.
std::vector<CutBuffers> sweepPieces(const std::vector<Piece>& pieces, int team, long long& jobs)
{
    std::vector<CutBuffers> buffers;
    std::vector<const Piece*> pieceOf;
    for (const Piece& p : pieces) {
        for (int k = 0; k < p.copies; ++k) {
            const std::size_t rowCuts = p.cutRows > 0 ? static_cast<std::size_t>(p.h / p.cutRows - 1) * p.w : 0;
            const std::size_t colCuts = p.cutCols > 0 ? static_cast<std::size_t>(p.w / p.cutCols - 1) * p.h : 0;
            buffers.push_back(CutBuffers{std::vector<PathSum>(p.w, 0), std::vector<PathSum>(rowCuts, -1),
                                         std::vector<PathSum>(colCuts, -1)});
            pieceOf.push_back(&p);
        }
    }
    std::vector<SweepTask> tasks;
    for (std::size_t x = 0; x < buffers.size(); ++x) {
        const Piece& p = *pieceOf[x];
        tasks.push_back(SweepTask{.i0 = 1,
                                  .j0 = 1,
                                  .s = 1,
                                  .h = p.h,
                                  .w = p.w,
                                  .row = buffers[x].row.data(),
                                  .cutRows = p.cutRows,
                                  .cutCols = p.cutCols,
                                  .rowCuts = buffers[x].rowCuts.data(),
                                  .colCuts = buffers[x].colCuts.data()});
    }
    startTeam(team);
    const long long before = sharedSweepJobs();
    sweepAllOnTeam(tasks.data(), static_cast<int>(tasks.size()));
    jobs = sharedSweepJobs() - before;
    stopTeam();
    return buffers;
}

TEST(SharedSweepCapacity, AJobPastACapacityRunsOnTheCaller)
{
    B = 2147483647;
    P = 1000000007;
    const SweepKernel saved = selectedSweepKernel();
    for (const CapacityCase& c : capacityCases()) {
        for (const bool past : {false, true}) {
            const std::vector<Piece>& pieces = past ? c.past : c.at;
            long long jobs = -1;
            ASSERT_TRUE(selectSweepKernel(plainKernel));
            const std::vector<CutBuffers> expected = sweepPieces(pieces, 1, jobs);
            ASSERT_EQ(jobs, 0) << c.limit;
            ASSERT_TRUE(selectSweepKernel(saved));
            const std::vector<CutBuffers> got = sweepPieces(pieces, 4, jobs);
            EXPECT_EQ(jobs, past ? 0 : 1) << c.limit << (past ? " past" : " at") << " the capacity";
            EXPECT_TRUE(got == expected) << c.limit << (past ? " past" : " at") << " the capacity";
        }
    }
}

} // namespace
