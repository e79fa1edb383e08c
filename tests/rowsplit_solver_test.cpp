#include <algorithm>
#include <climits>
#include <iostream>
#include <random>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rowsplit/solver.h"
#include "sweep/strip_sweep.h"
#include "team/thread_team.h"
#include "tests/path_check.h"

namespace {

void setTask(int n, int b, int p)
{
    N = n;
    B = b;
    P = p;
}

// Best sum of a down/right path from (top, left) to (bottom, right), by a
// plain table over the rectangle.
PathSum bestBetween(int top, int left, int bottom, int right)
{
    std::vector<std::vector<PathSum>> table(bottom - top + 2, std::vector<PathSum>(right - left + 2, 0));
    for (int i = top; i <= bottom; ++i) {
        for (int j = left; j <= right; ++j) {
            const PathSum up = table[i - top][j - left + 1];
            const PathSum leftSum = table[i - top + 1][j - left];
            table[i - top + 1][j - left + 1] = F(i, j, B, P) + std::max(up, leftSum);
        }
    }
    return table[bottom - top + 1][right - left + 1];
}

// The end column of every row of a whole-grid path, index 1 .. n.
std::vector<int> lastColumnsOf(const std::vector<Cell>& path, int n)
{
    std::vector<int> cols(n + 1, 0);
    for (const Cell& c : path) {
        cols[c.row] = std::max(cols[c.row], c.col);
    }
    return cols;
}

// Points std::cout at another buffer for the lifetime of the guard.
class CoutRedirect {
public:
    explicit CoutRedirect(std::streambuf* to) : saved_(std::cout.rdbuf(to)) {}
    ~CoutRedirect() { std::cout.rdbuf(saved_); }
    CoutRedirect(const CoutRedirect&) = delete;
    CoutRedirect& operator=(const CoutRedirect&) = delete;

private:
    std::streambuf* saved_;
};

std::string writtenAnswer(PathSum sum)
{
    std::stringbuf captured;
    CoutRedirect redirect(&captured);
    writeSum(sum);
    writePath();
    return captured.str();
}

constexpr PathSum garbage = 0x5A5A5A5A5A5A;

TEST(RowsplitSweep, LeavesBestSumsInTheLastRowsSlot)
{
    // Against the plain table, in both directions, over inner rectangles,
    // single rows, single columns, a single cell and the whole grid (whose
    // boundary columns are 0 and N+1). The rows start filled with garbage:
    // a sweep must read only what it wrote, and write nothing beyond its
    // columns and the boundary column before the first one.
    struct Case {
        int i0, i1, j0, j1;
    };
    const Case cases[] = {
        {2, 5, 3, 6}, {6, 3, 6, 2}, {4, 4, 2, 6}, {4, 4, 6, 2}, {6, 2, 5, 5},
        {2, 6, 5, 5}, {4, 4, 3, 3}, {1, 7, 1, 7}, {7, 1, 7, 1}, {1, 1, 1, 7},
    };
    PathSum rows[2][ROW_LEN];
    for (const int b : {12345, -5, 1}) {
        setTask(7, b, b == 1 ? 4 : 1000);
        for (const Case& c : cases) {
            std::fill(&rows[0][0], &rows[0][0] + 2 * ROW_LEN, garbage);
            sweep(c.i0, c.i1, c.j0, c.j1, rows);
            const int s = c.i0 <= c.i1 && c.j0 <= c.j1 ? 1 : -1;
            const int lo = std::min(c.j0, c.j1), hi = std::max(c.j0, c.j1);
            for (int j = lo; j <= hi; ++j) {
                const PathSum expected =
                    bestBetween(std::min(c.i0, c.i1), std::min(c.j0, j), std::max(c.i0, c.i1), std::max(c.j0, j));
                EXPECT_EQ(rows[c.i1 & 1][j], expected) << "B=" << b << " sweep(" << c.i0 << ", " << c.i1 << ", " << c.j0
                                                       << ", " << c.j1 << ") column " << j;
            }
            for (int slot = 0; slot < 2; ++slot) {
                for (int j = 0; j < ROW_LEN; ++j) {
                    if ((j < lo || j > hi) && j != c.j0 - s) {
                        ASSERT_EQ(rows[slot][j], garbage) << "sweep(" << c.i0 << ", " << c.i1 << ", " << c.j0 << ", "
                                                          << c.j1 << ") wrote slot " << slot << " column " << j;
                    }
                }
            }
        }
    }
}

// Every sweep kernel the CPU runs must leave both rolling rows exactly as
// the plain one-cell-at-a-time kernel does, boundary entries included.
TEST(RowsplitSweep, EveryKernelLeavesTheSameRows)
{
    const SweepKernel start = selectedSweepKernel();
    std::mt19937 random(4242);
    for (int round = 0; round < 300; ++round) {
        N = 10000;
        B = round % 5 == 0 ? INT_MIN : static_cast<int>(random());
        P = round % 3 == 0 ? 5 : round % 3 == 1 ? 1000000007 : INT_MIN;
        const int h = 1 + static_cast<int>(random() % 70);
        const int w = 1 + static_cast<int>(random() % 200);
        const int r = 1 + static_cast<int>(random() % (N - h + 1));
        const int c = 1 + static_cast<int>(random() % (N - w + 1));
        const bool forward = round % 2 == 0;
        PathSum junk[2][ROW_LEN];
        for (auto& slot : junk) {
            for (PathSum& e : slot) {
                e = static_cast<PathSum>(random());
            }
        }
        std::vector<PathSum> expected;
        for (SweepKernel kernel : allSweepKernels) {
            if (!selectSweepKernel(kernel)) {
                continue;
            }
            std::copy(&junk[0][0], &junk[0][0] + 2 * ROW_LEN, &fwdRows[0][0]);
            if (forward) {
                sweep(r, r + h - 1, c, c + w - 1, fwdRows);
            } else {
                sweep(r + h - 1, r, c + w - 1, c, fwdRows);
            }
            const std::vector<PathSum> got(&fwdRows[0][0], &fwdRows[0][0] + 2 * ROW_LEN);
            if (kernel == plainKernel) {
                expected = got;
            } else {
                ASSERT_EQ(got, expected) << sweepKernelName(kernel) << " rows " << r << "+" << h << " columns " << c
                                         << "+" << w << (forward ? " forward" : " backward") << " B=" << B
                                         << " P=" << P;
            }
        }
    }
    selectSweepKernel(start);
}

// Shared sweeps must leave both rolling rows as one thread leaves them, so
// that every team size finds the same sum and the same end columns.
TEST(RowsplitSolver, EveryTeamSizeFindsTheSamePath)
{
    const SmallTask tasks[] = {{3000, 2147483647, 1000000007}, {2049, 0, 1}, {4000, -12345, 7}};
    for (const SmallTask& t : tasks) {
        setTask(t.n, t.b, t.p);
        const PathSum expectedSum = solveRows(1, N, 1, N);
        const std::vector<int> expectedCols(lastCol + 1, lastCol + N + 1);
        for (int team : {2, 3, 8}) {
            std::fill(lastCol, lastCol + ROW_LEN, 0);
            startTeam(team);
            const PathSum sum = solveRows(1, N, 1, N);
            stopTeam();
            EXPECT_EQ(sum, expectedSum) << "N=" << t.n << " team " << team;
            ASSERT_EQ(std::vector<int>(lastCol + 1, lastCol + N + 1), expectedCols) << "N=" << t.n << " team " << team;
        }
    }
}

// The splits worked out by hand for small grids: the crossing totals of the
// top rectangle (and of its upper part where given), the column chosen, and
// what the whole solve leaves behind.
TEST(RowsplitCrossing, WorkedExamples)
{
    struct Case {
        int n, b, p;
        std::vector<PathSum> topTotals;
        int topCross;
        std::vector<PathSum> upperTotals; // rows 1 .. top m, columns 1 .. topCross
        int upperCross;
        std::vector<int> lastCols;
        PathSum sum;
    };
    const Case cases[] = {
        {3, 1, 4, {7, 9, 11}, 3, {6, 8, 8}, 2, {2, 3, 3}, 11},
        {3, 5, 7, {12, 15, 17}, 3, {8, 11, 9}, 2, {2, 3, 3}, 17},
        {4, 1, 1000, {18, 20, 30, 30}, 3, {}, 0, {3, 3, 4, 4}, 30},
        {2, 1, 1000, {4, 6}, 2, {}, 0, {2, 2}, 6},
    };
    for (const Case& c : cases) {
        setTask(c.n, c.b, c.p);
        const int m = (1 + c.n) / 2;
        sweep(1, m, 1, c.n, fwdRows);
        sweep(c.n, m + 1, c.n, 1, bwdRows);
        for (int j = 1; j <= c.n; ++j) {
            EXPECT_EQ(fwdRows[m & 1][j] + bwdRows[(m + 1) & 1][j], c.topTotals[j - 1])
                << "N=" << c.n << " B=" << c.b << " column " << j;
        }
        EXPECT_EQ(crossColumn(m, m + 1, 1, c.n), c.topCross) << "N=" << c.n << " B=" << c.b;
        if (!c.upperTotals.empty()) {
            const int mu = (1 + m) / 2;
            sweep(1, mu, 1, c.topCross, fwdRows);
            sweep(m, mu + 1, c.topCross, 1, bwdRows);
            for (int j = 1; j <= c.topCross; ++j) {
                EXPECT_EQ(fwdRows[mu & 1][j] + bwdRows[(mu + 1) & 1][j], c.upperTotals[j - 1])
                    << "N=" << c.n << " B=" << c.b << " upper column " << j;
            }
            EXPECT_EQ(crossColumn(mu, mu + 1, 1, c.topCross), c.upperCross) << "N=" << c.n << " B=" << c.b;
        }
        EXPECT_EQ(solveRows(1, c.n, 1, c.n), c.sum) << "N=" << c.n << " B=" << c.b;
        EXPECT_EQ(std::vector<int>(lastCol + 1, lastCol + c.n + 1), c.lastCols) << "N=" << c.n << " B=" << c.b;
    }
}

// Among tied best paths the solver must keep the one that leaves every row at
// the smallest column, which is the path whose cell on every anti-diagonal is
// as low as possible. Tiny moduli make ties everywhere.
TEST(RowsplitSolver, MatchesBruteForceAndTieRule)
{
    for (const SmallTask& t : smallGridTasks()) {
        const int n = t.n, b = t.b, p = t.p;
        setTask(n, b, p);
        const Reference ref = bruteForce(n, b, p);
        std::fill(lastCol, lastCol + ROW_LEN, -1);
        ASSERT_EQ(solveRows(1, n, 1, n), ref.best) << "N=" << n << " B=" << b << " P=" << p;
        const std::vector<int> expected = lastColumnsOf(ref.lowest, n);
        ASSERT_EQ(std::vector<int>(lastCol + 1, lastCol + n + 1),
                  std::vector<int>(expected.begin() + 1, expected.end()))
            << "N=" << n << " B=" << b << " P=" << p;
        ASSERT_EQ(lastCol[0], -1) << "N=" << n;
        ASSERT_EQ(lastCol[n + 1], -1) << "N=" << n;
    }
}

// The effect on one rectangle of a larger grid: its best sum, lastCol only
// within its rows, ending in its end column, and a recorded path whose cells
// add up to the returned sum.
TEST(RowsplitSolver, SolvesAnInnerRectangle)
{
    struct Case {
        int r1, r2, c1, c2;
    };
    const Case cases[] = {{2, 6, 2, 6}, {1, 7, 3, 5}, {3, 6, 1, 7}, {3, 3, 2, 5}, {2, 6, 4, 4}, {5, 5, 5, 5}};
    const int sentinel = -7;
    for (const int b : {12345, 5, INT_MIN}) {
        setTask(7, b, 1000);
        for (const Case& c : cases) {
            std::fill(lastCol, lastCol + ROW_LEN, sentinel);
            const PathSum sum = solveRows(c.r1, c.r2, c.c1, c.c2);
            EXPECT_EQ(sum, bestBetween(c.r1, c.c1, c.r2, c.c2)) << "B=" << b << " rows " << c.r1 << ".." << c.r2;
            for (int r = 0; r < ROW_LEN; ++r) {
                if (r < c.r1 || r > c.r2) {
                    ASSERT_EQ(lastCol[r], sentinel) << "row " << r;
                }
            }
            EXPECT_EQ(lastCol[c.r2], c.c2);
            PathSum recorded = 0;
            int from = c.c1;
            for (int r = c.r1; r <= c.r2; ++r) {
                ASSERT_GE(lastCol[r], from) << "row " << r;
                ASSERT_LE(lastCol[r], c.c2) << "row " << r;
                for (int j = from; j <= lastCol[r]; ++j) {
                    recorded += F(r, j, B, P);
                }
                from = lastCol[r];
            }
            EXPECT_EQ(recorded, sum) << "B=" << b << " rows " << c.r1 << ".." << c.r2;
        }
    }
}

TEST(RowsplitSolver, AllZeroWeightsRunDownTheFirstColumn)
{
    struct Case {
        int b, p;
    };
    for (const Case& c : {Case{0, 5}, Case{3, 1}, Case{7, -1}}) {
        setTask(50, c.b, c.p);
        EXPECT_EQ(solveRows(1, 50, 1, 50), 0);
        for (int r = 1; r <= 50; ++r) {
            EXPECT_EQ(lastCol[r], r < 50 ? 1 : 50) << "B=" << c.b << " P=" << c.p << " row " << r;
        }
    }
}

// writePath expands any recorded path, not only the solver's: the highest and
// the lowest best paths of many grids, set into lastCol by hand.
TEST(RowsplitOutput, WritesTheRecordedPathInOrder)
{
    for (int n = 1; n <= 7; ++n) {
        for (const int b : {1, 3, -5, 12345}) {
            for (const int p : {4, 7, 1000}) {
                setTask(n, b, p);
                const Reference ref = bruteForce(n, b, p);
                for (const std::vector<Cell>* path : {&ref.highest, &ref.lowest}) {
                    const std::vector<int> cols = lastColumnsOf(*path, n);
                    std::copy(cols.begin(), cols.end(), lastCol);
                    EXPECT_EQ(writtenAnswer(ref.best), formatAnswer(ref.best, *path))
                        << "N=" << n << " B=" << b << " P=" << p;
                }
            }
        }
    }
}

// Flushing is checked through std::cout's stream buffer rather than by timing
// a pipe: a recording buffer logs the text that arrives between two sync()
// calls, so the log shows exactly which bytes each flush pushed out. Every
// line must be followed by its own flush, and nothing may be left unflushed.
class FlushLog : public std::streambuf {
public:
    std::vector<std::string> events;
    std::string pending;

protected:
    int_type overflow(int_type c) override
    {
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            pending += traits_type::to_char_type(c);
        }
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        pending.append(s, static_cast<std::size_t>(n));
        return n;
    }
    int sync() override
    {
        if (!pending.empty()) {
            events.push_back(pending);
            pending.clear();
        }
        events.push_back("<flush>");
        return 0;
    }
};

TEST(RowsplitOutput, EveryLineIsFlushedOnItsOwn)
{
    struct Case {
        int n, b, p;
    };
    for (const Case& c : {Case{1, 1, 1000}, Case{3, 1, 4}, Case{4, 0, 5}, Case{6, 12345, 1000}}) {
        setTask(c.n, c.b, c.p);
        const PathSum sum = solveRows(1, c.n, 1, c.n);
        FlushLog log;
        {
            CoutRedirect redirect(&log);
            writeSum(sum);
            writePath();
        }
        std::vector<std::string> expected;
        const Reference ref = bruteForce(c.n, c.b, c.p);
        std::istringstream lines(formatAnswer(ref.best, ref.lowest));
        for (std::string line; std::getline(lines, line);) {
            expected.push_back(line + "\n");
            expected.push_back("<flush>");
        }
        EXPECT_EQ(log.events, expected) << "N=" << c.n;
        EXPECT_EQ(log.pending, "") << "N=" << c.n;
        // 2N lines, each followed by its own flush.
        EXPECT_EQ(log.events.size(), static_cast<std::size_t>(4 * c.n)) << "N=" << c.n;
    }
}

} // namespace
