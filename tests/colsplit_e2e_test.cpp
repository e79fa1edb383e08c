/*
 * Feeds whole inputs to the program at KORVEL_COLSPLIT: small grids are checked against fixed
 * answers, the largest N of 65534 for a valid one.
 */
#include <string>

#include <gtest/gtest.h>

#include "tests/path_check.h"
#include "tests/program_checks.h"
#include "tests/run_program.h"

namespace {

const std::string colsplit = KORVEL_COLSPLIT;

TEST(ColsplitProgram, Examples)
{
    // In the last case B = 0 makes the sum 0 and the paths tie; the expected one follows the top
    // row, then goes down column 4.
    const Example examples[] = {
        {"1 1 1000\n", "3\n1 1\n"},
        {"2 1 1000\n", "6\n1 1\n1 2\n2 2\n"},
        {"3 1 4\n", "11\n1 1\n1 2\n1 3\n2 3\n3 3\n"},
        {"3 5 7\n", "17\n1 1\n1 2\n2 2\n2 3\n3 3\n"},
        // Any white space separates the numbers; what follows the third is ignored.
        {"3\n1\n4", "11\n1 1\n1 2\n1 3\n2 3\n3 3\n"},
        {" \t3 \r\n 1\t\t4 trailing words 9 9 9\n", "11\n1 1\n1 2\n1 3\n2 3\n3 3\n"},
        {"3 1 4x", "11\n1 1\n1 2\n1 3\n2 3\n3 3\n"},
        {"+3 +1 -4", "11\n1 1\n1 2\n1 3\n2 3\n3 3\n"},
        {"4 0 5", "0\n1 1\n1 2\n1 3\n1 4\n2 4\n3 4\n4 4\n"},
    };
    expectAnswers(colsplit, examples);
}

TEST(ColsplitProgram, LargestGrid)
{
    expectValidAnswer(colsplit, 65534, 2147483647, -2147483648, false);
}

} // namespace
