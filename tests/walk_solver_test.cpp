#include <algorithm>
#include <climits>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/path_check.h"
#include "walk/solver.h"

namespace {

void setTask(int n, int b, int p)
{
    N = n;
    B = b;
    P = p;
    walkPos = Cell{1, 1};
}

// Runs the whole walk the way main does and returns what it wrote.
std::string walkedOutput()
{
    std::ostringstream sink;
    std::streambuf* const saved = std::cout.rdbuf(sink.rdbuf());
    while (walkPos.row <= N && walkPos.col <= N) {
        walkStep();
    }
    std::cout.rdbuf(saved);
    return sink.str();
}

// suffix[i][j]: best sum from (i, j) to (N, N), with 0 in row N+1 and
// column N+1.
std::vector<std::vector<PathSum>> suffixTable(int n, int b, int p)
{
    std::vector<std::vector<PathSum>> suffix(n + 2, std::vector<PathSum>(n + 2, 0));
    for (int i = n; i >= 1; --i) {
        for (int j = n; j >= 1; --j) {
            suffix[i][j] = F(i, j, b, p) + std::max(suffix[i + 1][j], suffix[i][j + 1]);
        }
    }
    return suffix;
}

// The walk goes down whenever the cell below is at least as good as the cell
// to the right, which on every anti-diagonal keeps the lowest cell among
// tied best paths.
TEST(WalkSolver, MatchesBruteForceAndTieRule)
{
    for (const SmallTask& t : smallGridTasks()) {
        const int n = t.n, b = t.b, p = t.p;
        setTask(n, b, p);
        const Reference ref = bruteForce(n, b, p);
        ASSERT_EQ(walkedOutput(), formatAnswer(ref.best, ref.lowest)) << "N=" << n << " B=" << b << " P=" << p;
    }
}

// After each step the two buffer rows hold the suffix sums of the step's
// row and the row below it, whatever the buffers held before.
TEST(WalkSolver, EveryStepRecomputesTheRemainingRectangle)
{
    const int tasks[][3] = {{5, 1, 4}, {5, 3, 2}, {6, -77777, 1000}, {1, 7, 1000}, {4, INT_MAX, INT_MIN}};
    for (const auto& t : tasks) {
        setTask(t[0], t[1], t[2]);
        const auto suffix = suffixTable(t[0], t[1], t[2]);
        std::fill(&suffixRows[0][0], &suffixRows[0][0] + 2 * SUFFIX_ROW_LEN, PathSum{777});
        std::ostringstream sink;
        std::streambuf* const saved = std::cout.rdbuf(sink.rdbuf());
        while (walkPos.row <= N && walkPos.col <= N) {
            const int u = walkPos.row, v = walkPos.col;
            walkStep();
            const std::string at = " N=" + std::to_string(N) + " B=" + std::to_string(B) + " at (" + std::to_string(u) +
                                   ", " + std::to_string(v) + ")";
            for (int j = v; j <= N; ++j) {
                EXPECT_EQ(suffixRows[u % 2][j], suffix[u][j]) << "column " << j << at;
            }
            for (int j = (u < N ? v : 0); j < SUFFIX_ROW_LEN; ++j) {
                const PathSum expected = u < N && j <= N ? suffix[u + 1][j] : 0;
                ASSERT_EQ(suffixRows[(u + 1) % 2][j], expected) << "row below, column " << j << at;
            }
            EXPECT_EQ(suffixRows[u % 2][N + 1], 0) << at;

            const bool right = u == N || suffix[u][v + 1] > suffix[u + 1][v];
            EXPECT_EQ(walkPos.row, right ? u : u + 1) << at;
            EXPECT_EQ(walkPos.col, right ? v + 1 : v) << at;
        }
        std::cout.rdbuf(saved);
        EXPECT_EQ(checkAnswer(sink.str(), t[0], t[1], t[2]), "") << sink.str();
    }
}

} // namespace
