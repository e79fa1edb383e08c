#include <climits>
#include <vector>

#include <gtest/gtest.h>

#include "colsplit/solver.h"
#include "core/thread_team.h"
#include "tests/path_check.h"

namespace {

void setTask(int n, int b, int p)
{
    N = n;
    B = b;
    P = p;
}

std::vector<Cell> solvedPath()
{
    solveRectangle(1, 1, N, N);
    return std::vector<Cell>(pathCells, pathCells + 2 * N - 1);
}

TEST(ColsplitSweeps, CrossingTotalsOfTheExamples)
{
    struct Case {
        int b, p;
        PathSum totals[3];
    };
    for (const Case& c : {Case{1, 4, {11, 11, 9}}, Case{5, 7, {15, 17, 15}}}) {
        setTask(3, c.b, c.p);
        sweepForward(1, 1, 3, 2);
        sweepBackward(1, 3, 3, 3);
        for (int r = 1; r <= 3; ++r) {
            EXPECT_EQ(forwardSum(r, 3, 2) + backwardSum(r, 1, 3), c.totals[r - 1]) << "B=" << c.b << " row " << r;
        }
    }
}

TEST(ColsplitSweeps, SumsOfAnInnerRectangle)
{
    // Rows 2..5, columns 3..4 | 5..7 of a 7x7 grid against the brute force
    // of the sub-rectangle's own corners.
    setTask(7, 12345, 1000);
    sweepForward(2, 3, 5, 4);
    for (int r = 2; r <= 5; ++r) {
        // Best sum from (2, 3) to (r, 4): a small dynamic programme.
        PathSum table[8][8] = {};
        for (int i = 2; i <= r; ++i) {
            for (int j = 3; j <= 4; ++j) {
                const PathSum up = i > 2 ? table[i - 1][j] : 0;
                const PathSum left = j > 3 ? table[i][j - 1] : 0;
                table[i][j] = F(i, j, B, P) + std::max(up, left);
            }
        }
        EXPECT_EQ(forwardSum(r, 5, 4), table[r][4]) << "row " << r;
    }
    sweepBackward(2, 5, 5, 7);
    for (int r = 2; r <= 5; ++r) {
        PathSum table[9][9] = {};
        for (int i = 5; i >= r; --i) {
            for (int j = 7; j >= 5; --j) {
                const PathSum down = i < 5 ? table[i + 1][j] : 0;
                const PathSum right = j < 7 ? table[i][j + 1] : 0;
                table[i][j] = F(i, j, B, P) + std::max(down, right);
            }
        }
        EXPECT_EQ(backwardSum(r, 2, 5), table[r][5]) << "row " << r;
    }
}

// Among tied best paths the solver keeps every anti-diagonal's cell as high
// as possible, which is what "smallest crossing row at every split" gives.
TEST(ColsplitSolver, MatchesBruteForceAndTieRule)
{
    for (const SmallTask& t : smallGridTasks()) {
        const int n = t.n, b = t.b, p = t.p;
        setTask(n, b, p);
        const Reference ref = bruteForce(n, b, p);
        const std::vector<Cell> path = solvedPath();
        PathSum sum = 0;
        for (const Cell& c : path) sum += F(c.row, c.col, b, p);
        ASSERT_EQ(sum, ref.best) << "N=" << n << " B=" << b << " P=" << p;
        ASSERT_EQ(formatAnswer(sum, path), formatAnswer(ref.best, ref.highest))
            << "N=" << n << " B=" << b << " P=" << p;
    }
}

TEST(ColsplitSolver, AllZeroWeightsRunAlongTheTopRow)
{
    setTask(9, 0, 5);
    const std::vector<Cell> path = solvedPath();
    for (int k = 0; k < 2 * 9 - 1; ++k) {
        const Cell expected = k < 9 ? Cell{1, k + 1} : Cell{k - 7, 9};
        EXPECT_EQ(path[k].row, expected.row) << k;
        EXPECT_EQ(path[k].col, expected.col) << k;
    }
}

// The team splits a level at a time and leaves small rectangles to single
// members, yet must place exactly the cells one thread places: grids with
// several shared levels, the all-zero grid whose splits all cross in row 1,
// and grids too small to share at all.
TEST(ColsplitSolver, EveryTeamSizePlacesTheSamePath)
{
    const SmallTask tasks[] = {{3, 1, 4}, {9, 0, 5}, {700, 12345, 1000}, {2500, 0, 1},
                               {3000, 2147483647, 1000000007}, {4099, -7, 5}};
    for (const SmallTask& t : tasks) {
        setTask(t.n, t.b, t.p);
        const std::vector<Cell> expected = solvedPath();
        for (int team : {2, 3, 8}) {
            std::fill(pathCells, pathCells + 2 * t.n - 1, Cell{0, 0});
            startTeam(team);
            solveRectangleOnTeam(1, 1, t.n, t.n);
            stopTeam();
            const std::vector<Cell> got(pathCells, pathCells + 2 * t.n - 1);
            ASSERT_EQ(formatAnswer(0, got), formatAnswer(0, expected))
                << "N=" << t.n << " B=" << t.b << " P=" << t.p << " team " << team;
        }
    }
}

} // namespace
