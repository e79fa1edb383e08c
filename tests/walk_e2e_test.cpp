#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/path_check.h"
#include "tests/program_checks.h"
#include "tests/run_program.h"

namespace {

const std::string slow = KORVEL_SLOW;

TEST(SlowProgram, Examples)
{
    const Example examples[] = {
        {"1 1 1000\n", "3\n1 1\n"},
        // A tie goes down: S(1, 2) and S(2, 1) are both 5.
        {"2 3 10\n", "10\n1 1\n2 1\n2 2\n"},
        {"3 1 4\n", "11\n1 1\n1 2\n2 2\n2 3\n3 3\n"},
        {"3 5 7\n", "17\n1 1\n1 2\n2 2\n2 3\n3 3\n"},
        {"4 5 7\n", "24\n1 1\n1 2\n2 2\n2 3\n3 3\n3 4\n4 4\n"},
        // Every weight 0: down column 1, then along row N.
        {"4 0 5\n", "0\n1 1\n2 1\n3 1\n4 1\n4 2\n4 3\n4 4\n"},
        {"4 7 1\n", "0\n1 1\n2 1\n3 1\n4 1\n4 2\n4 3\n4 4\n"},
        // Any white space separates the numbers; what follows the third is ignored.
        {"3\n1\n4", "11\n1 1\n1 2\n2 2\n2 3\n3 3\n"},
        {" \t3 \r\n 1\t\t4 trailing words 9 9 9\n", "11\n1 1\n1 2\n2 2\n2 3\n3 3\n"},
        {"3 1 4x", "11\n1 1\n1 2\n2 2\n2 3\n3 3\n"},
        {"+3 +1 -4", "11\n1 1\n1 2\n2 2\n2 3\n3 3\n"},
    };
    expectAnswers(slow, examples);
}

TEST(SlowProgram, PrintsTheLowestBestPath)
{
    expectBruteForcePaths(slow, lowestPath);
}

TEST(SlowProgram, LargestGrid)
{
    expectValidAnswer(slow, 1000, 2147483647, -2147483648, true);
}

// Outside 1 .. 1000 the program answers nothing and that is a normal end,
// even when P is 0: the size guard refuses before anything is computed.
TEST(SlowProgram, SizeGuardIsSilent)
{
    for (const char* input :
         {"1001 1 4", "0 1 4", "-1 1 4", "-2147483648 1 4", "2147483647 1 4", "1001 1 0", "0 1 0"}) {
        const ProgramRun run = runProgram(slow, input);
        EXPECT_TRUE(run.exited) << input;
        EXPECT_EQ(run.status, 0) << input;
        EXPECT_EQ(run.out, "") << input;
        EXPECT_EQ(run.err, "") << input;
    }
}

} // namespace
