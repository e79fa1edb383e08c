// The answer checker against the brute force's answers and their
// corruptions; the faults as korvel-crosscheck reports them are tested with
// its verdicts.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/path_check.h"

namespace {

TEST(CheckAnswer, AcceptsEveryBestPathOfTheBruteForce)
{
    for (const SmallTask& t : smallGridTasks()) {
        const Reference ref = bruteForce(t.n, t.b, t.p);
        for (const std::vector<Cell>* path : {&ref.highest, &ref.lowest}) {
            PathSum sum = -1;
            std::vector<Cell> cells;
            ASSERT_EQ(checkAnswer(formatAnswer(ref.best, *path), t.n, t.b, t.p, &sum, &cells), "")
                << "N=" << t.n << " B=" << t.b << " P=" << t.p;
            EXPECT_EQ(sum, ref.best);
            EXPECT_EQ(cells.size(), path->size());
        }
    }
}

TEST(CheckAnswer, RefusesCorruptedAnswers)
{
    // 3 1 4: weights 3 2 1 / 0 1 2 / 1 0 3; the answer is 11 along row 1.
    struct Case {
        const char* output;
        const char* fault;
    };
    const Case cases[] = {
        {"11\n1 1\n1 2\n1 3\n2 3\n3 3\n", ""},
        {"11\n1 1\n1 2\n1 3\n2 3\n3 3\n3 3\n", "more than 5 cell lines"},
        {"11\n1 1\n1 2\n1 3\n2 3\n", "expected 5 cell lines, got 4"},
        {"11\n1 1\n1 2\n1 3\n2 3\n3 3", "malformed line 6"},
        {"11\n1 1\n1  2\n1 3\n2 3\n3 3\n", "malformed line 3"},
        {"11\n1 1\n+1 2\n1 3\n2 3\n3 3\n", "malformed line 3"},
        {"011\n1 1\n1 2\n1 3\n2 3\n3 3\n", "no sum line"},
        {"99999999999999999999\n1 1\n", "no sum line"},
        {"", "no sum line"},
        {"11\n1 1\n1 2\n1 3\n2 3\n4 3\n", "line 6 holds a cell outside the grid"},
        {"11\n1 1\n2 2\n2 3\n3 3\n3 3\n", "line 3 is not a single down or right step"},
        {"8\n2 1\n2 2\n2 3\n3 3\n3 3\n", "the path does not start at (1, 1)"},
        {"12\n1 1\n1 2\n1 3\n2 3\n3 3\n", "the path's weights add up to 11, its sum line says 12"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(checkAnswer(c.output, 3, 1, 4), c.fault) << c.output;
    }
}

// No answer can be longer than the bound, and the bound is tight enough to
// stop a flood early: an answer of only "N N" lines and a 20-digit sum.
TEST(LongestAnswer, BoundsEveryAnswer)
{
    for (int n : {1, 9, 10, 99, 100, 1000, 9999, 10000, 65534}) {
        const std::string cell = std::to_string(n) + " " + std::to_string(n) + "\n";
        const std::size_t widest = 21 + (2 * static_cast<std::size_t>(n) - 1) * cell.size();
        EXPECT_EQ(longestAnswer(n), widest) << n;
    }
    EXPECT_EQ(longestAnswer(3), 21u + 5 * 4);
}

} // namespace
