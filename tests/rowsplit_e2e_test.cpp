/*
 * Runs the built program end to end, comparing exact bytes on small grids and checking validity
 * and the best sum at N = 10000.
 */
#include <string>

#include <gtest/gtest.h>

#include "tests/path_check.h"
#include "tests/program_checks.h"
#include "tests/run_program.h"

namespace {

const std::string rowsplit = KORVEL_ROWSPLIT;

TEST(RowsplitProgram, Examples)
{
    // An answer is the sum line and then 2N-1 cells, so N = 3 gives six lines. With B = 0 every
    // path ties at 0, and the expected one goes down column 1 before turning right.
    const Example examples[] = {
        {"1 1 1000\n", "3\n1 1\n"},
        {"2 1 1000\n", "6\n1 1\n1 2\n2 2\n"},
        {"3 1 4\n", "11\n1 1\n1 2\n2 2\n2 3\n3 3\n"},
        {"3 5 7\n", "17\n1 1\n1 2\n2 2\n2 3\n3 3\n"},
        {"4 0 5\n", "0\n1 1\n2 1\n3 1\n4 1\n4 2\n4 3\n4 4\n"},
        {"4 1 1000\n", "30\n1 1\n1 2\n1 3\n2 3\n3 3\n3 4\n4 4\n"},
        // Any white space separates the numbers; what follows the third is ignored.
        {"3\n1\n4", "11\n1 1\n1 2\n2 2\n2 3\n3 3\n"},
        {" \t3 \r\n 1\t\t4 trailing words 9 9 9\n", "11\n1 1\n1 2\n2 2\n2 3\n3 3\n"},
        {"3 1 4x", "11\n1 1\n1 2\n2 2\n2 3\n3 3\n"},
        {"+3 +1 -4", "11\n1 1\n1 2\n2 2\n2 3\n3 3\n"},
        {"4 1 1000 0 garbage", "30\n1 1\n1 2\n1 3\n2 3\n3 3\n3 4\n4 4\n"},
    };
    expectAnswers(rowsplit, examples);
}

TEST(RowsplitProgram, LargestGrid)
{
    expectValidAnswer(rowsplit, 10000, 2147483647, -2147483648, true);
    expectValidAnswer(rowsplit, 10000, -2147483648, 1000000007, true);
}

} // namespace
