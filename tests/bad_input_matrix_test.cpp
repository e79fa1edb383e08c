// One list of bad and borderline inputs run against all four programs, with
// what each program must do with each input, and one of inputs whose answer
// cannot be written.
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "colsplit/limits.h"
#include "fulltable/limits.h"
#include "rowsplit/limits.h"
#include "tests/path_check.h"
#include "tests/run_program.h"
#include "walk/limits.h"

namespace {

struct Program {
    const char* name;
    std::string path;
    int capacity;
    const char* readTest; // the failed test a bad read names
};

const Program programs[] = {
    {"korvel-colsplit", KORVEL_COLSPLIT, COLSPLIT_MAX_N, "scanf(\"%d %d %d\", &N, &B, &P) == 3"},
    {"korvel-rowsplit", KORVEL_ROWSPLIT, ROWSPLIT_MAX_N, "std::cin >> N >> B >> P"},
    {"korvel-dummy", KORVEL_DUMMY, DUMMY_MAX_N, "std::cin >> N >> B >> P"},
    {"korvel-slow", KORVEL_SLOW, WALK_MAX_N, "std::cin >> N >> B >> P"},
};

enum class Expect {
    Answer,      // a valid input for this program: a best path
    ReadRefused, // not three signed 32-bit integers
    NRefused,    // N outside 1 .. capacity
    PRefused,    // P = 0
    Silent,      // korvel-slow's size guard: nothing at all, exit status 0
};

struct Row {
    const char* input;
    Expect colsplit, rowsplit, dummy, slow;
};

constexpr Expect A = Expect::Answer, R = Expect::ReadRefused, NR = Expect::NRefused, PR = Expect::PRefused,
                 S = Expect::Silent;

const Row rows[] = {
    // Not three integers.
    {"", R, R, R, R},
    {" \n\t", R, R, R, R},
    {"7", R, R, R, R},
    {"7 1", R, R, R, R},
    {"x 1 4", R, R, R, R},
    {"7 x 4", R, R, R, R},
    {"7 1 x", R, R, R, R},
    {"   \n", R, R, R, R},
    {"3", R, R, R, R},
    {"3 1", R, R, R, R},
    {"3 x 4", R, R, R, R},
    {"3 1 x", R, R, R, R},
    {"3 1 -", R, R, R, R},
    // One past each end of the signed 32-bit range, in each position.
    {"2147483648 1 4", R, R, R, R},
    {"-2147483649 1 4", R, R, R, R},
    {"7 2147483648 4", R, R, R, R},
    {"7 -2147483649 4", R, R, R, R},
    {"7 1 2147483648", R, R, R, R},
    {"7 1 -2147483649", R, R, R, R},
    {"3 2147483648 4", R, R, R, R},
    {"3 -2147483649 4", R, R, R, R},
    {"3 1 2147483648", R, R, R, R},
    {"3 1 -2147483649", R, R, R, R},
    // A failed read comes before korvel-slow's size guard.
    {"65535 x 4", R, R, R, R},
    {"1001 x 4", R, R, R, R},
    {"7 1 0", PR, PR, PR, PR},
    {"3 1 0", PR, PR, PR, PR},
    {"1 0 -0", PR, PR, PR, PR},
    {"1000 1 0", PR, PR, PR, PR},
    {"0 1 4", NR, NR, NR, S},
    {"-1 1 4", NR, NR, NR, S},
    {"-5 1 4", NR, NR, NR, S},
    {"-2147483648 1 4", NR, NR, NR, S},
    // One past each program's capacity; each is served by the larger ones.
    // The rows name the capacities as numbers; the assertion below ties them
    // to the solvers' own.
    {"65535 1 4", NR, NR, NR, S},
    {"10002 1 4", A, NR, NR, S},
    {"10001 1 4", A, NR, A, S},
    {"1001 1 4", A, A, A, S},
    {"2147483647 1 4", NR, NR, NR, S},
    // N is looked at before P; korvel-slow's guard comes before both.
    {"0 1 0", NR, NR, NR, S},
    {"1001 1 0", PR, PR, PR, S},
};

static_assert(COLSPLIT_MAX_N == 65534 && ROWSPLIT_MAX_N == 10000 && DUMMY_MAX_N == 10001 && WALK_MAX_N == 1000,
              "the rows above probe these capacities");

std::string expectedLine(const Program& program, Expect expect, const char* input)
{
    const std::string who = std::string(program.name) + ": ";
    switch (expect) {
    case Expect::ReadRefused: return who + "int main(): failed test `" + program.readTest + "'";
    case Expect::NRefused:
        return who + "N = " + std::to_string(std::stoll(input)) + " is outside the admitted range 1.." +
               std::to_string(program.capacity) + "\n";
    case Expect::PRefused: return who + "P = 0 is not admitted: P must be a nonzero signed 32-bit integer\n";
    default: return "";
    }
}

const char* expectName(Expect e)
{
    switch (e) {
    case Expect::Answer: return "an answer";
    case Expect::ReadRefused: return "a refused read";
    case Expect::NRefused: return "a refused N";
    case Expect::PRefused: return "a refused P";
    case Expect::Silent: return "silence";
    }
    return "?";
}

TEST(BadInputMatrix, EveryProgramKeepsItsContract)
{
    for (const Row& row : rows) {
        const Expect expects[] = {row.colsplit, row.rowsplit, row.dummy, row.slow};
        std::string firstAnswer;
        PathSum firstSum = -1;
        std::string outputs[std::size(programs)];
        for (std::size_t q = 0; q < std::size(programs); ++q) {
            const Program& program = programs[q];
            const Expect expect = expects[q];
            SCOPED_TRACE(std::string("echo \"") + row.input + "\" | " + program.name + ", expecting " +
                         expectName(expect));
            const ProgramRun run = runProgram(program.path, row.input);
            outputs[q] = run.out;
            if (!run.exited) {
                ADD_FAILURE() << "killed by signal " << run.signal << ", stderr: " << run.err;
                continue;
            }
            if (expect == Expect::Answer) {
                EXPECT_EQ(run.status, 0);
                EXPECT_EQ(run.err, "");
                int n = 0, b = 0, p = 0;
                ASSERT_EQ(std::sscanf(row.input, "%d %d %d", &n, &b, &p), 3);
                PathSum sum = -1;
                EXPECT_EQ(checkAnswer(run.out, n, b, p, &sum), "");
                // Whoever answers an input gives the same best sum.
                if (firstSum < 0) {
                    firstSum = sum;
                    firstAnswer = program.name;
                } else {
                    EXPECT_EQ(sum, firstSum) << "against " << firstAnswer;
                }
            } else if (expect == Expect::Silent) {
                EXPECT_EQ(run.status, 0);
                EXPECT_EQ(run.out, "");
                EXPECT_EQ(run.err, "");
            } else {
                EXPECT_EQ(run.status, 1);
                EXPECT_EQ(run.out, "");
                // One line, naming the program first, and saying why.
                EXPECT_EQ(run.err.rfind(std::string(program.name) + ": ", 0), 0u) << run.err;
                EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
                EXPECT_TRUE(!run.err.empty() && run.err.back() == '\n') << run.err;
                const std::string line = expectedLine(program, expect, row.input);
                if (expect == Expect::ReadRefused) {
                    EXPECT_EQ(run.err.rfind(line, 0), 0u) << run.err;
                } else {
                    EXPECT_EQ(run.err, line);
                }
            }
        }
        // korvel-colsplit and korvel-dummy break ties alike.
        if (row.colsplit == Expect::Answer && row.dummy == Expect::Answer) {
            EXPECT_TRUE(outputs[0] == outputs[2]) << row.input << ": korvel-colsplit and korvel-dummy differ";
        }
    }
}

// With standard output on a full device, every answer ends in exit status 1
// and the reason; a silent answer has nothing to fail. The inputs write one
// line, a few lines, and more than one buffer.
const Row unwritable[] = {
    {"1 1 1000", A, A, A, A},
    {"3 1 4", A, A, A, A},
    {"1000 7 1000", A, A, A, A},
    {"2000 7 1000", A, A, A, S},
};

TEST(BadInputMatrix, AFailedWriteIsNoSuccess)
{
    RunOptions options;
    options.stdoutPath = "/dev/full";
    for (const Row& row : unwritable) {
        const Expect expects[] = {row.colsplit, row.rowsplit, row.dummy, row.slow};
        for (std::size_t q = 0; q < std::size(programs); ++q) {
            const Program& program = programs[q];
            SCOPED_TRACE(std::string("echo \"") + row.input + "\" | " + program.name + " >/dev/full, expecting " +
                         expectName(expects[q]));
            const ProgramRun run = runProgram(program.path, row.input, options);
            ASSERT_TRUE(run.exited) << "killed by signal " << run.signal << ", stderr: " << run.err;
            if (expects[q] == Expect::Silent) {
                EXPECT_EQ(run.status, 0);
                EXPECT_EQ(run.err, "");
            } else {
                EXPECT_EQ(run.status, 1);
                EXPECT_EQ(run.err,
                          std::string(program.name) + ": writing standard output failed: No space left on device\n");
            }
        }
    }
}

} // namespace
