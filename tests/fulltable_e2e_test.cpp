#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/path_check.h"
#include "tests/program_checks.h"
#include "tests/run_program.h"

namespace {

const std::string dummy = KORVEL_DUMMY;

TEST(DummyProgram, Examples)
{
    const Example examples[] = {
        {"1 1 1000\n", "3\n1 1\n"},
        {"2 1 1000\n", "6\n1 1\n1 2\n2 2\n"},
        {"3 1 4\n", "11\n1 1\n1 2\n1 3\n2 3\n3 3\n"},
        // Every weight 0: along row 1, then down column N.
        {"4 7 1\n", "0\n1 1\n1 2\n1 3\n1 4\n2 4\n3 4\n4 4\n"},
        {"4 0 5\n", "0\n1 1\n1 2\n1 3\n1 4\n2 4\n3 4\n4 4\n"},
        // Any white space separates the numbers; what follows the third is ignored.
        {"3\n1\n4", "11\n1 1\n1 2\n1 3\n2 3\n3 3\n"},
        {" \t3 \r\n 1\t\t4 trailing words 9 9 9\n", "11\n1 1\n1 2\n1 3\n2 3\n3 3\n"},
        {"3 1 4x", "11\n1 1\n1 2\n1 3\n2 3\n3 3\n"},
        {"+3 +1 -4", "11\n1 1\n1 2\n1 3\n2 3\n3 3\n"},
    };
    expectAnswers(dummy, examples);
}

TEST(DummyProgram, PrintsTheHighestBestPath)
{
    expectBruteForcePaths(dummy, highestPath);
}

TEST(DummyProgram, LargestGrid)
{
    expectValidAnswer(dummy, 10001, 2147483647, -2147483648, true);
}

TEST(DummyProgram, BadInputIsRefused)
{
    const char* readTest = "int main(): failed test `std::cin >> N >> B >> P'";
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
        {"0 1 4", "N = 0 is outside the admitted range 1..10001"},
        {"-5 1 4", "N = -5 is outside the admitted range 1..10001"},
        {"10002 1 4", "N = 10002 is outside the admitted range 1..10001"},
        {"2147483647 1 4", "N = 2147483647 is outside the admitted range 1..10001"},
        {"3 1 0", "P = 0 is not admitted"},
    };
    expectRefusals(dummy, "korvel-dummy", cases);
}

TEST(DummyProgram, FailedWriteIsNotSuccess)
{
    expectFailedWriteReported(dummy, "korvel-dummy", {"3 1 4", "2000 7 1000"});
}

TEST(DummyProgram, TableBeyondTheAddressSpaceIsReported)
{
#ifdef KORVEL_SANITIZED
    // The sanitizer runtime reserves its shadow memory at start-up and cannot
    // start at all under an address-space limit.
    GTEST_SKIP() << "address-space limits do not work under the sanitizers";
#endif
    RunOptions options;
    options.addressSpaceLimit = 256ull << 20;

    // A table of about 72 MB fits under the limit ...
    const ProgramRun fits = runProgram(dummy, "3000 7 1000", options);
    EXPECT_TRUE(fits.exited);
    EXPECT_EQ(fits.status, 0);
    EXPECT_EQ(fits.err, "");
    EXPECT_EQ(checkAnswer(fits.out, 3000, 7, 1000), "");

    // ... one of 763 MiB does not, and that is a refusal, not a crash.
    const ProgramRun run = runProgram(dummy, "10001 2147483647 1000000007", options);
    EXPECT_TRUE(run.exited) << "signal " << run.signal;
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "korvel-dummy: out of memory: the table for N = 10001 needs 800320032 bytes\n");
}

} // namespace
