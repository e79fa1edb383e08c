// The programs on more than one thread: the same bytes for every thread
// count, a refusal for a count that is not one, and no failure when the
// threads cannot all be had.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/run_program.h"

namespace {

struct Program {
    const char* name;
    std::string path;
    std::vector<const char*> inputs;
};

const Program threaded[] = {
    {"korvel-colsplit", KORVEL_COLSPLIT,
     {"3 1 4", "1 7 1000", "3000 2147483647 1000000007", "2500 0 1", "5000 -7 5", "4099 -2147483648 2147483647",
      "4097 1 2", "6000 7 3"}},
    {"korvel-rowsplit", KORVEL_ROWSPLIT, {"3 1 4", "3000 2147483647 1000000007", "2049 0 1", "4000 12345 7"}},
};

ProgramRun runWithThreads(const std::string& path, const std::string& input, const char* threads,
                          unsigned long long addressSpaceLimit = 0)
{
    RunOptions options;
    options.environment.push_back(threads ? std::string("KORVEL_THREADS=") + threads : "KORVEL_THREADS");
    options.addressSpaceLimit = addressSpaceLimit;
    return runProgram(path, input, options);
}

TEST(Threads, EveryCountPrintsTheSameBytes)
{
    for (const Program& program : threaded) {
        for (const char* input : program.inputs) {
            const ProgramRun one = runWithThreads(program.path, input, nullptr);
            ASSERT_TRUE(one.exited && one.status == 0) << program.name << " " << input << ": " << one.err;
            ASSERT_FALSE(one.out.empty());
            for (const char* threads : {"1", "2", "7", "all"}) {
                const ProgramRun run = runWithThreads(program.path, input, threads);
                EXPECT_TRUE(run.exited && run.status == 0) << program.name << " " << input << " x" << threads;
                EXPECT_EQ(run.err, "") << program.name << " " << input << " x" << threads;
                ASSERT_EQ(run.out, one.out) << program.name << " " << input << " KORVEL_THREADS=" << threads;
            }
        }
    }
}

TEST(Threads, ACountThatIsNoneIsRefused)
{
    for (const Program& program : threaded) {
        for (const char* threads : {"0", "-1", "abc", "2x", "4294967296", " 3", "all "}) {
            const ProgramRun run = runWithThreads(program.path, "3 1 4", threads);
            EXPECT_TRUE(run.exited && run.status == 1) << program.name << " x" << threads;
            EXPECT_EQ(run.out, "") << program.name << " x" << threads;
            const std::string start = std::string(program.name) + ": KORVEL_THREADS = '" + threads + "'";
            EXPECT_EQ(run.err.rfind(start, 0), 0u) << program.name << ": " << run.err;
            EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << program.name << ": " << run.err;
        }
    }
}

// The two references run on one thread and do not read the variable.
TEST(Threads, TheReferencesIgnoreTheCount)
{
    for (const char* path : {KORVEL_DUMMY, KORVEL_SLOW}) {
        const ProgramRun plain = runWithThreads(path, "3 1 4", nullptr);
        const ProgramRun odd = runWithThreads(path, "3 1 4", "abc");
        EXPECT_TRUE(odd.exited && odd.status == 0) << path;
        EXPECT_EQ(odd.out, plain.out) << path;
        EXPECT_EQ(odd.err, "") << path;
    }
}

#ifndef KORVEL_SANITIZED
// Under a small address space most thread stacks cannot be mapped: the run
// goes on with the threads it has and prints the same answer. (A sanitizer's
// runtime cannot start under such a limit.)
TEST(Threads, ThreadsThatCannotStartChangeNothing)
{
    const std::string input = "5000 2147483647 1000000007";
    for (const Program& program : threaded) {
        const ProgramRun one = runWithThreads(program.path, input, nullptr);
        const ProgramRun many = runWithThreads(program.path, input, "200", 96ull << 20);
        EXPECT_TRUE(many.exited && many.status == 0) << program.name << ": " << many.err;
        EXPECT_EQ(many.err, "") << program.name;
        EXPECT_EQ(many.out, one.out) << program.name;
    }
}

// Just above the smallest address space in which a program runs at all, no
// thread stack fits, and not even the exception a failed std::thread start
// throws could be allocated: the run goes on alone all the same. The floor
// differs between builds and C libraries, so it is found here by bisection.
TEST(Threads, ThreadsThatCannotStartAtTheAddressSpaceFloorChangeNothing)
{
    // Large enough for each program to start its team.
    const std::pair<const Program*, std::string> cases[] = {
        {&threaded[0], "5000 2147483647 1000000007"},
        {&threaded[1], "3000 2147483647 1000000007"},
    };
    constexpr unsigned long long KIB = 1024;
    for (const auto& [program, input] : cases) {
        const ProgramRun alone = runWithThreads(program->path, input, nullptr);
        ASSERT_TRUE(alone.exited && alone.status == 0) << program->name << ": " << alone.err;
        // Invariant: the program cannot run in low KiB and runs in high KiB.
        unsigned long long low = 1024;
        unsigned long long high = 1024 * 1024;
        ASSERT_FALSE(runWithThreads(program->path, input, nullptr, low * KIB).exited);
        while (high - low > 1) {
            const unsigned long long middle = (low + high) / 2;
            const ProgramRun run = runWithThreads(program->path, input, nullptr, middle * KIB);
            (run.exited && run.status == 0 ? high : low) = middle;
        }
        for (unsigned long long above = 0; above <= 400; above += above < 96 ? 4 : 32) {
            const unsigned long long limit = (high + above) * KIB;
            const std::string what = std::string(program->name) + " " + input + " under ulimit -v " +
                                     std::to_string(high + above);
            const ProgramRun one = runWithThreads(program->path, input, nullptr, limit);
            EXPECT_TRUE(one.exited && one.status == 0) << what << ": " << one.err;
            EXPECT_EQ(one.out, alone.out) << what;
            for (const char* threads : {"2", "256"}) {
                const ProgramRun many = runWithThreads(program->path, input, threads, limit);
                EXPECT_TRUE(many.exited && many.status == 0)
                    << what << " KORVEL_THREADS=" << threads << ": signal " << many.signal << ", " << many.err;
                EXPECT_EQ(many.err, "") << what << " KORVEL_THREADS=" << threads;
                EXPECT_EQ(many.out, alone.out) << what << " KORVEL_THREADS=" << threads;
            }
        }
    }
}
#endif

// The largest grids each program serves, with every hardware thread.
TEST(Threads, LargestGridsOnEveryThread)
{
    const std::pair<std::string, const char*> largest[] = {
        {KORVEL_COLSPLIT, "65534 2147483647 1000000007"},
        {KORVEL_ROWSPLIT, "10000 -2147483648 -2147483648"},
    };
    for (const auto& [path, input] : largest) {
        const ProgramRun one = runWithThreads(path, input, nullptr);
        const ProgramRun all = runWithThreads(path, input, "all");
        ASSERT_TRUE(all.exited && all.status == 0) << path << ": " << all.err;
        EXPECT_EQ(all.err, "");
        ASSERT_EQ(all.out.size(), one.out.size()) << path;
        EXPECT_TRUE(all.out == one.out) << path;
    }
}

} // namespace
