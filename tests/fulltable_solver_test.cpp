#include <climits>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fulltable/solver.h"
#include "tests/path_check.h"

namespace {

void setTask(int n, int b, int p)
{
    N = n;
    B = b;
    P = p;
}

// What printPath writes to standard output.
std::string printedPath(int row, int column)
{
    std::ostringstream sink;
    std::streambuf* const saved = std::cout.rdbuf(sink.rdbuf());
    printPath(row, column);
    std::cout.rdbuf(saved);
    return sink.str();
}

// The cell lines of an answer, without its sum line.
std::string cellLines(const std::vector<Cell>& path)
{
    const std::string answer = formatAnswer(0, path);
    return answer.substr(answer.find('\n') + 1);
}

TEST(FulltableSolver, TableOfTheThreeByThreeExample)
{
    setTask(3, 1, 4); // weights by rows 3 2 1 / 0 1 2 / 1 0 3
    ASSERT_TRUE(sizeTable());
    EXPECT_EQ(fillTable(), 11);
    const PathSum expected[4][4] = {
        {0, 0, 0, 0},
        {0, 3, 5, 6},
        {0, 3, 6, 8},
        {0, 4, 6, 11},
    };
    for (int i = 0; i <= 3; ++i) {
        ASSERT_EQ(bestSum[i].size(), 4u) << "row " << i;
        for (int j = 0; j <= 3; ++j) {
            EXPECT_EQ(bestSum[i][j], expected[i][j]) << "(" << i << ", " << j << ")";
        }
    }
    // At (2, 3) the entries above and to the left are both 6: the walk goes up.
    EXPECT_EQ(printedPath(3, 3), "1 1\n1 2\n1 3\n2 3\n3 3\n");
}

TEST(FulltableSolver, SizingReplacesRowsWithExactlyNPlusOneZeros)
{
    setTask(6, 12345, 1000);
    ASSERT_TRUE(sizeTable());
    fillTable();
    setTask(2, 12345, 1000);
    ASSERT_TRUE(sizeTable());
    for (int i = 0; i <= 2; ++i) {
        EXPECT_EQ(std::vector<PathSum>(bestSum[i].begin(), bestSum[i].end()), std::vector<PathSum>(3, 0))
            << "row " << i;
    }
    // The rows the larger table used are released, not left behind.
    for (int i = 3; i <= 6; ++i) {
        EXPECT_TRUE(bestSum[i].empty()) << "row " << i;
    }
}

// The walk takes the entry above whenever it is at least the entry to the
// left, which on every anti-diagonal keeps the highest cell among tied best
// paths.
TEST(FulltableSolver, MatchesBruteForceAndTieRule)
{
    for (const SmallTask& t : smallGridTasks()) {
        const int n = t.n, b = t.b, p = t.p;
        setTask(n, b, p);
        const Reference ref = bruteForce(n, b, p);
        ASSERT_TRUE(sizeTable());
        const PathSum sum = fillTable();
        const std::string printed = std::to_string(sum) + "\n" + printedPath(n, n);
        ASSERT_EQ(printed, formatAnswer(ref.best, ref.highest)) << "N=" << n << " B=" << b << " P=" << p;
    }
}

// Weights do not depend on N, so the corner (k, k) of a larger table is the
// end of the k x k task, and the walk may start from any cell.
TEST(FulltableSolver, WalksBackFromInnerCells)
{
    const int tasks[][2] = {{1, 4}, {5, 7}, {3, 2}, {-77777, 1000}, {INT_MAX, INT_MIN}};
    for (const auto& t : tasks) {
        setTask(8, t[0], t[1]);
        ASSERT_TRUE(sizeTable());
        fillTable();
        for (int k = 1; k <= 8; ++k) {
            const Reference ref = bruteForce(k, t[0], t[1]);
            EXPECT_EQ(bestSum[k][k], ref.best) << "B=" << t[0] << " P=" << t[1] << " k=" << k;
            EXPECT_EQ(printedPath(k, k), cellLines(ref.highest)) << "B=" << t[0] << " P=" << t[1] << " k=" << k;
        }
    }
}

} // namespace
