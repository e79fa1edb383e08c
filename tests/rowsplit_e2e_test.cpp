#include <string>

#include <gtest/gtest.h>

#include "tests/path_check.h"
#include "tests/run_program.h"

namespace {

const std::string rowsplit = KORVEL_ROWSPLIT;

struct Example {
    const char* input;
    const char* output;
};

TEST(RowsplitProgram, Examples)
{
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
    for (const Example& e : examples) {
        const ProgramRun run = runProgram(rowsplit, e.input);
        EXPECT_TRUE(run.exited) << e.input;
        EXPECT_EQ(run.status, 0) << e.input;
        EXPECT_EQ(run.out, e.output) << e.input;
        EXPECT_EQ(run.err, "") << e.input;
    }
}

struct BadInput {
    const char* input;
    const char* diagnostic;  // a piece the diagnostic must contain
};

TEST(RowsplitProgram, BadInputIsRefused)
{
    const char* readTest = "int main(): failed test `std::cin >> N >> B >> P'";
    const BadInput cases[] = {
        {"", readTest},
        {"   \n", readTest},
        {"3", readTest},
        {"3 1", readTest},
        {"x 1 4", readTest},
        {"3 x 4", readTest},
        {"3 1 x", readTest},
        {"3 1 -", readTest},
        {"2147483648 1 4", readTest},
        {"-2147483649 1 4", readTest},
        {"3 2147483648 4", readTest},
        {"3 -2147483649 4", readTest},
        {"3 1 2147483648", readTest},
        {"3 1 -2147483649", readTest},
        {"0 1 4", "N = 0 is outside the admitted range 1..10000"},
        {"-5 1 4", "N = -5 is outside the admitted range 1..10000"},
        {"-2147483648 1 4", "N = -2147483648 is outside the admitted range 1..10000"},
        {"10001 1 4", "N = 10001 is outside the admitted range 1..10000"},
        {"2147483647 1 4", "N = 2147483647 is outside the admitted range 1..10000"},
        {"3 1 0", "P = 0 is not admitted"},
        {"1 0 -0", "P = 0 is not admitted"},
    };
    for (const BadInput& c : cases) {
        const ProgramRun run = runProgram(rowsplit, c.input);
        EXPECT_TRUE(run.exited) << c.input;
        EXPECT_EQ(run.status, 1) << c.input;
        EXPECT_EQ(run.out, "") << c.input;
        EXPECT_NE(run.err.find(c.diagnostic), std::string::npos) << c.input << " gave: " << run.err;
        EXPECT_EQ(run.err.find("korvel-rowsplit: "), 0u) << run.err;
        ASSERT_FALSE(run.err.empty()) << c.input;
        EXPECT_EQ(run.err.back(), '\n');
    }
}

TEST(RowsplitProgram, FailedWriteIsNotSuccess)
{
    RunOptions options;
    options.stdoutPath = "/dev/full";
    for (const char* input : {"1 1 1000", "3 1 4", "2000 7 1000"}) {
        const ProgramRun run = runProgram(rowsplit, input, options);
        EXPECT_TRUE(run.exited) << input;
        EXPECT_EQ(run.status, 1) << input;
        EXPECT_NE(run.err.find("korvel-rowsplit: writing standard output failed"), std::string::npos) << run.err;
    }
}

TEST(RowsplitProgram, LargestGrid)
{
    struct Task {
        int n, b, p;
    };
    for (const Task& t : {Task{10000, 2147483647, -2147483648}, Task{10000, -2147483648, 1000000007}}) {
        const std::string input = std::to_string(t.n) + " " + std::to_string(t.b) + " " + std::to_string(t.p) + "\n";
        const ProgramRun run = runProgram(rowsplit, input);
        ASSERT_TRUE(run.exited) << input;
        ASSERT_EQ(run.status, 0) << input;
        EXPECT_EQ(run.err, "") << input;
        EXPECT_EQ(checkAnswer(run.out, t.n, t.b, t.p), "") << input;
    }
}

} // namespace
