/*
 * Runs a program on task text through standard input and judges its exit status and both output
 * streams, against fixed bytes, checkAnswer or the brute force. Failures carry the input that
 * caused them.
 */
#include "tests/program_checks.h"

#include <algorithm>
#include <climits>

#include <gtest/gtest.h>

#include "tests/path_check.h"
#include "tests/run_program.h"

void expectAnswers(const std::string& program, std::span<const Example> examples)
{
    for (const Example& e : examples) {
        const ProgramRun run = runProgram(program, e.input);
        EXPECT_TRUE(run.exited) << e.input;
        EXPECT_EQ(run.status, 0) << e.input;
        EXPECT_EQ(run.out, e.output) << e.input;
        EXPECT_EQ(run.err, "") << e.input;
    }
}

void expectValidAnswer(const std::string& program, int n, int b, int p, bool compareWithReference)
{
    const std::string input = std::to_string(n) + " " + std::to_string(b) + " " + std::to_string(p) + "\n";
    const ProgramRun run = runProgram(program, input);
    // A failed ASSERT returns from this helper alone, so the output of a failed run is not
    // checked, while the calling test goes on.
    ASSERT_TRUE(run.exited) << input;
    ASSERT_EQ(run.status, 0) << input;
    EXPECT_EQ(run.err, "") << input;
    PathSum sum = -1;
    EXPECT_EQ(checkAnswer(run.out, n, b, p, &sum), "") << input;
    // A path can add up correctly and still not be the best; only this comparison catches that.
    if (compareWithReference) {
        EXPECT_EQ(sum, referenceBest(n, b, p)) << input;
    }
}

void expectBruteForcePaths(const std::string& program, TieRule rule)
{
    // N stays at 8 or below because bruteForce walks every path: 3432 of them for N = 8.
    const SmallTask tasks[] = {{5, 3, 2},       {6, 1, 3}, {7, -5, 7}, {8, 12345, 4}, {8, INT_MIN, INT_MAX},
                               {8, INT_MAX, -3}};
    for (const SmallTask& t : tasks) {
        // No newline ends this input, unlike in expectValidAnswer, so the program must also accept
        // a last number cut off by end of file.
        const std::string input = std::to_string(t.n) + " " + std::to_string(t.b) + " " + std::to_string(t.p);
        const ProgramRun run = runProgram(program, input);
        const Reference ref = bruteForce(t.n, t.b, t.p);
        EXPECT_EQ(run.status, 0) << input;
        EXPECT_EQ(run.out, formatAnswer(ref.best, rule == highestPath ? ref.highest : ref.lowest)) << input;
        EXPECT_EQ(run.err, "") << input;
    }
}
