// The programs on more than one thread: the same bytes for every thread
// count, a refusal for a count that is not one, no failure when the threads
// cannot all be had, and `all` as many as the affinity mask allows.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sched.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "core/cpu_count.h"
#include "tests/run_program.h"

extern char** environ;

namespace {

struct Program {
    const char* name;
    std::string path;
    std::vector<const char*> inputs;
};

const Program threaded[] = {
    {"korvel-colsplit",
     KORVEL_COLSPLIT,
     {"3 1 4", "1 7 1000", "3000 2147483647 1000000007", "2500 0 1", "5000 -7 5", "4099 -2147483648 2147483647",
      "4097 1 2", "6000 7 3", "4500 -43 128", "16385 -43 128"}},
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

// The workers' stacks are as large as the stack limit makes the C
// library's own: small, ordinary or unlimited, the runs that share the most
// on a team print the one-thread bytes.
TEST(Threads, EveryStackLimitPrintsTheSameBytes)
{
    struct Case {
        const char* name;
        std::string path;
        const char* input;
    };
    const Case cases[] = {
        {"korvel-colsplit", KORVEL_COLSPLIT, "8192 -7 5"}, // walked by stages on 10 threads
        {"korvel-colsplit", KORVEL_COLSPLIT, "5000 7 3"},
        {"korvel-rowsplit", KORVEL_ROWSPLIT, "4000 12345 7"},
    };
#ifdef KORVEL_SANITIZED
    // A sanitizer's runtime needs more stack than the smallest limit leaves.
    const unsigned long long limits[] = {1ull << 20, ~0ull};
#else
    const unsigned long long limits[] = {32ull << 10, 1ull << 20, ~0ull};
#endif
    for (const Case& c : cases) {
        const ProgramRun one = runWithThreads(c.path, c.input, nullptr);
        ASSERT_TRUE(one.exited && one.status == 0) << c.name << " " << c.input << ": " << one.err;
        for (const unsigned long long limit : limits) {
            RunOptions options;
            options.environment.push_back("KORVEL_THREADS=10");
            options.stackLimit = limit;
            const ProgramRun run = runProgram(c.path, c.input, options);
            EXPECT_TRUE(run.exited && run.status == 0)
                << c.name << " " << c.input << " stack " << limit << ": " << run.err;
            EXPECT_EQ(run.err, "") << c.name << " " << c.input << " stack " << limit;
            ASSERT_EQ(run.out, one.out) << c.name << " " << c.input << " stack " << limit;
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

// Under a small address space most thread stacks cannot be mapped: the run
// goes on with the threads it has and prints the same answer.
TEST(Threads, ThreadsThatCannotStartChangeNothing)
{
#ifdef KORVEL_SANITIZED
    GTEST_SKIP() << "a sanitizer's runtime cannot start under an address-space limit";
#endif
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
#ifdef KORVEL_SANITIZED
    GTEST_SKIP() << "a sanitizer's runtime cannot start under an address-space limit";
#endif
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
            const std::string what =
                std::string(program->name) + " " + input + " under ulimit -v " + std::to_string(high + above);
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

// The threads of process pid at this moment, 0 once it is gone.
int threadsOf(pid_t pid)
{
    DIR* const tasks = opendir(("/proc/" + std::to_string(pid) + "/task").c_str());
    if (tasks == nullptr) {
        return 0;
    }
    int count = 0;
    while (const dirent* entry = readdir(tasks)) {
        count += entry->d_name[0] != '.' ? 1 : 0;
    }
    closedir(tasks);
    return count;
}

// Starts path with KORVEL_THREADS=all on the first `cpus` CPUs of this
// thread's mask (the child inherits the mask of the thread that spawns it),
// feeds it input and returns the most threads it was seen with until it
// exited; status receives its wait status.
int mostThreadsUnderMask(const std::string& path, const std::string& input, int cpus, int& status)
{
    cpu_set_t saved, narrow;
    CPU_ZERO(&saved);
    CPU_ZERO(&narrow);
    if (sched_getaffinity(0, sizeof saved, &saved) != 0) {
        return -1;
    }
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < cpus; ++cpu) {
        if (CPU_ISSET(cpu, &saved)) {
            CPU_SET(cpu, &narrow);
            ++taken;
        }
    }
    std::vector<std::string> variables;
    for (char** v = environ; *v != nullptr; ++v) {
        if (std::strncmp(*v, "KORVEL_", 7) != 0) {
            variables.emplace_back(*v);
        }
    }
    variables.emplace_back("KORVEL_THREADS=all");
    std::vector<char*> envp;
    for (std::string& v : variables) {
        envp.push_back(v.data());
    }
    envp.push_back(nullptr);
    int in[2];
    if (pipe2(in, O_CLOEXEC) != 0) {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::string program = path;
    char* const argv[] = {program.data(), nullptr};
    pid_t pid = -1;
    sched_setaffinity(0, sizeof narrow, &narrow);
    const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data());
    sched_setaffinity(0, sizeof saved, &saved);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    if (spawned != 0) {
        close(in[1]);
        return -1;
    }
    const std::string line = input + "\n";
    const bool written = write(in[1], line.data(), line.size()) == static_cast<ssize_t>(line.size());
    close(in[1]);
    int most = 0;
    // Until the child is reaped: it cannot leave its threads unseen by
    // exiting before a look, only by a look that falls between two.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        most = std::max(most, threadsOf(pid));
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return written ? most : -1;
}

// Under a narrowed affinity mask KORVEL_THREADS=all starts one thread per
// CPU of the mask, not per CPU of the machine.
TEST(Threads, AllIsTheCpusOfTheAffinityMask)
{
    cpu_set_t mask;
    CPU_ZERO(&mask);
    ASSERT_EQ(sched_getaffinity(0, sizeof mask, &mask), 0);
    // Three CPUs and at least one more, so that a count of the machine's
    // CPUs stands out.
    const int cpus = 3;
    if (CPU_COUNT(&mask) <= cpus) {
        GTEST_SKIP() << "this process may run on " << CPU_COUNT(&mask) << " CPUs only";
    }
    const std::pair<std::string, const char*> runs[] = {
        {KORVEL_ROWSPLIT, "10000 2147483647 1000000007"},
        {KORVEL_COLSPLIT, "16384 2147483647 1000000007"},
    };
    for (const auto& [path, input] : runs) {
        // The mask as the program sees it, less where a CPU quota of this
        // machine's cgroup is smaller still.
        std::ostringstream self;
        self << std::ifstream("/proc/self/cgroup").rdbuf();
        const int quota = cgroupCpuLimit("/sys/fs/cgroup", self.str());
        const int expected = quota > 0 && quota < cpus ? quota : cpus;
        // Beside the team, a sanitizer's runtime may start a thread of its
        // own: ThreadSanitizer once the process has a second thread, the
        // leak check at exit.
#ifdef KORVEL_SANITIZED
        const int alone = 2;
#else
        const int alone = 1;
#endif
        int most = 0;
        // A run whose team no look happened to fall on proves nothing about
        // its size and is made again.
        for (int attempt = 0; attempt < 5 && most <= 1; ++attempt) {
            int status = -1;
            most = mostThreadsUnderMask(path, input, cpus, status);
            ASSERT_GE(most, 0) << path << " could not be run";
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << path << ": status " << status;
            ASSERT_LE(most, expected - 1 + alone) << path << " under a mask of " << cpus << " CPUs";
        }
        if (expected > 1) {
            EXPECT_GT(most, 1) << path << ": no worker thread was ever seen";
        }
    }
}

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
