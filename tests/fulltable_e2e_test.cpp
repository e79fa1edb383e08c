#include <algorithm>
#include <climits>
#include <cstdint>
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

// Below the limit where the program can start at all the loader gives up
// with status 127; above it, every limit either lets the table be had or
// gets the out-of-memory line, never an abnormal end (an exception object
// needs memory too, so a bad_alloc could not even be raised there).
TEST(DummyProgram, OutOfMemoryIsReportedAtEveryLimit)
{
#ifdef KORVEL_SANITIZED
    GTEST_SKIP() << "address-space limits do not work under the sanitizers";
#endif
    struct Sweep {
        int n;
        unsigned long long fromKiB, toKiB, stepKiB;
    };
    // The smallest table right where the loader's needs end, and a 32 MB one
    // whose rows run out part of the way through.
    const Sweep sweeps[] = {{1, 4 << 10, 12 << 10, 16}, {2000, 16 << 10, 64 << 10, 2048}};
    for (const Sweep& sweep : sweeps) {
        const std::string input = std::to_string(sweep.n) + " 7 1000000007";
        const std::int64_t bytes = std::int64_t{sweep.n + 1} * (sweep.n + 1) * 8;
        const std::string refusal = "korvel-dummy: out of memory: the table for N = " + std::to_string(sweep.n) +
                                    " needs " + std::to_string(bytes) + " bytes\n";
        int answered = 0;
        for (unsigned long long kib = sweep.fromKiB; kib <= sweep.toKiB; kib += sweep.stepKiB) {
            SCOPED_TRACE(input + " under ulimit -v " + std::to_string(kib));
            RunOptions options;
            options.addressSpaceLimit = kib << 10;
            const ProgramRun run = runProgram(dummy, input, options);
            ASSERT_TRUE(run.exited) << "signal " << run.signal << ", stderr: " << run.err;
            if (run.status == 127) {
                continue; // the loader could not map the program
            }
            if (run.status == 0) {
                ++answered;
                EXPECT_EQ(run.err, "");
                EXPECT_EQ(checkAnswer(run.out, sweep.n, 7, 1000000007), "");
            } else {
                EXPECT_EQ(run.status, 1);
                EXPECT_EQ(run.out, "");
                EXPECT_EQ(run.err, refusal);
            }
        }
        // The top of each sweep is ample, so the answer must have come.
        EXPECT_GT(answered, 0) << input;
    }
}

// The back-walk holds no frame per cell, so the largest path fits a stack
// far smaller than the default.
TEST(DummyProgram, LargestGridUnderASmallStack)
{
    RunOptions options;
    options.stackLimit = 256 << 10;
    const ProgramRun run = runProgram(dummy, "10001 7 1000000007", options);
    ASSERT_TRUE(run.exited) << "signal " << run.signal;
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    PathSum sum = -1;
    EXPECT_EQ(checkAnswer(run.out, 10001, 7, 1000000007, &sum), "");
    EXPECT_EQ(sum, referenceBest(10001, 7, 1000000007));
}

} // namespace
