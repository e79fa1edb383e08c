#include <string>

#include <gtest/gtest.h>

#include "tests/path_check.h"
#include "tests/run_program.h"

namespace {

const std::string colsplit = KORVEL_COLSPLIT;

struct Example {
    const char* input;
    const char* output;
};

TEST(ColsplitProgram, Examples)
{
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
    for (const Example& e : examples) {
        const ProgramRun run = runProgram(colsplit, e.input);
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

TEST(ColsplitProgram, BadInputIsRefused)
{
    const char* readTest = "int main(): failed test `scanf(\"%d %d %d\", &N, &B, &P) == 3'";
    const BadInput cases[] = {
        {"", readTest},
        {"3", readTest},
        {"3 1", readTest},
        {"x 1 4", readTest},
        {"3 x 4", readTest},
        {"3 1 x", readTest},
        {"2147483648 1 4", readTest},
        {"3 2147483648 4", readTest},
        {"3 1 -2147483649", readTest},
        {"0 1 4", "N = 0 is outside the admitted range 1..65534"},
        {"-5 1 4", "N = -5 is outside the admitted range 1..65534"},
        {"65535 1 4", "N = 65535 is outside the admitted range 1..65534"},
        {"2147483647 1 4", "N = 2147483647 is outside the admitted range 1..65534"},
        {"3 1 0", "P = 0 is not admitted"},
    };
    for (const BadInput& c : cases) {
        const ProgramRun run = runProgram(colsplit, c.input);
        EXPECT_TRUE(run.exited) << c.input;
        EXPECT_EQ(run.status, 1) << c.input;
        EXPECT_EQ(run.out, "") << c.input;
        EXPECT_NE(run.err.find(c.diagnostic), std::string::npos) << c.input << " gave: " << run.err;
        EXPECT_EQ(run.err.find("korvel-colsplit: "), 0u) << run.err;
        EXPECT_EQ(run.err.back(), '\n');
    }
}

TEST(ColsplitProgram, FailedWriteIsNotSuccess)
{
    RunOptions options;
    options.stdoutPath = "/dev/full";
    for (const char* input : {"3 1 4", "2000 7 1000"}) {
        const ProgramRun run = runProgram(colsplit, input, options);
        EXPECT_TRUE(run.exited) << input;
        EXPECT_EQ(run.status, 1) << input;
        EXPECT_NE(run.err.find("korvel-colsplit: writing standard output failed"), std::string::npos) << run.err;
    }
}

TEST(ColsplitProgram, LargestGrid)
{
    const ProgramRun run = runProgram(colsplit, "65534 2147483647 -2147483648\n");
    ASSERT_TRUE(run.exited);
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(checkAnswer(run.out, 65534, 2147483647, -2147483648), "");
}

} // namespace
