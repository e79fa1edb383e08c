// The thread team: starting and stopping it, members joining a job, the
// stacks and CPUs its workers run on.
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>

#include <cerrno>

#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "team/thread_team.h"

namespace {

// A planted refusal of the kernel: while set, every mask wider than the
// calling thread's own is refused, as the kernel refuses one it has no
// memory for. The team's calls reach this definition, which the test
// program's own takes the place of the C library's; unset, it makes the
// system call as the C library does.
std::atomic<bool> refuseWiderMasks{false};
std::atomic<int> masksRefused{0};

} // namespace

extern "C" int sched_setaffinity(pid_t pid, size_t size, const cpu_set_t* mask) noexcept
{
    if (refuseWiderMasks.load()) {
        cpu_set_t now;
        if (sched_getaffinity(pid, sizeof now, &now) == 0 && CPU_COUNT_S(size, mask) > CPU_COUNT(&now)) {
            masksRefused.fetch_add(1);
            errno = ENOMEM;
            return -1;
        }
    }
    return static_cast<int>(syscall(SYS_sched_setaffinity, pid, size, mask));
}

namespace {

TEST(ThreadTeam, StartsAndStopsAsAsked)
{
    EXPECT_EQ(teamSize, 1);
    startTeam(5);
    EXPECT_EQ(teamSize, 5);
    stopTeam();
    EXPECT_EQ(teamSize, 1);
    startTeam(MAX_TEAM + 100);
    EXPECT_EQ(teamSize, MAX_TEAM);
    stopTeam();
    EXPECT_EQ(teamSize, 1);
}

// A job that waits for every member sees each one exactly once; a job that
// does not wait may end before the workers wake, and none joins it late.
TEST(ThreadTeam, MembersJoinAJobOnceWhileItIsOpen)
{
    static std::atomic<int> runs[8];
    static std::atomic<int> arrived;
    startTeam(8);
    for (int round = 0; round < 50; ++round) {
        for (auto& r : runs) {
            r = 0;
        }
        arrived = 0;
        runOnTeam([](int member) {
            EXPECT_TRUE(teamBusy());
            runs[member].fetch_add(1);
            arrived.fetch_add(1);
            while (arrived.load() < teamSize) {
                std::this_thread::yield();
            }
        });
        EXPECT_FALSE(teamBusy());
        for (auto& r : runs) {
            ASSERT_EQ(r.load(), 1) << "round " << round;
        }
        for (auto& r : runs) {
            r = 0;
        }
        runOnTeam([](int member) { runs[member].fetch_add(1); });
        EXPECT_EQ(runs[0].load(), 1);
        // Whoever joined has left: nothing runs it after runOnTeam returns.
        int seen = 0;
        for (auto& r : runs) {
            seen += r.load();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        int later = 0;
        for (auto& r : runs) {
            later += r.load();
        }
        ASSERT_EQ(later, seen) << "round " << round;
    }
    stopTeam();
}

// Every member of a team, started at once, grown while it runs, or started
// again after an end with more or fewer members, comes to work: members on
// stacks of the team's own mapping and members on the C library's alike.
TEST(ThreadTeam, EveryMemberWorksHoweverTheTeamWasStarted)
{
    static std::atomic<int> arrived;
    const auto everyoneArrives = [](int) {
        arrived.fetch_add(1);
        while (arrived.load() < teamSize) {
            std::this_thread::yield();
        }
    };
    // Started on their own or by the job that follows, in either order.
    const auto start = [](bool withJob, int count) { withJob ? startTeamWithNextJob(count) : startTeam(count); };
    for (const auto& [first, then] : {std::pair{4, 8}, std::pair{12, 12}, std::pair{3, 16}, std::pair{2, 3}}) {
        for (const auto& [firstWithJob, thenWithJob] :
             {std::pair{false, false}, std::pair{true, false}, std::pair{false, true}, std::pair{true, true}}) {
            const std::string how = std::to_string(first) + (firstWithJob ? " with the job" : "") + ", then " +
                                    std::to_string(then) + (thenWithJob ? " with the job" : "");
            start(firstWithJob, first);
            ASSERT_EQ(teamSize, first) << how;
            arrived = 0;
            runOnTeam(everyoneArrives);
            EXPECT_EQ(arrived.load(), first) << how;
            start(thenWithJob, then);
            ASSERT_EQ(teamSize, then) << how;
            arrived = 0;
            runOnTeam(everyoneArrives);
            EXPECT_EQ(arrived.load(), then) << how;
            EXPECT_EQ(teamSize, then) << how;
            stopTeam();
        }
    }
}

// Threads of this process, the main thread included.
long threadsNow()
{
    return std::distance(std::filesystem::directory_iterator("/proc/self/task"), std::filesystem::directory_iterator{});
}

// A team left to its next job is only counted until that job: it starts no
// thread before the job, none at all when it ends first, and every member
// at the job. (A sanitizer's runtime may add a thread of its own once the
// first one is started, so threads are counted only before that.)
TEST(ThreadTeam, ATeamLeftToItsNextJobStartsWithIt)
{
    const long alone = threadsNow();
    startTeamWithNextJob(6);
    EXPECT_EQ(teamSize, 6);
    EXPECT_EQ(threadsNow(), alone);
    stopTeam();
    EXPECT_EQ(teamSize, 1);
    EXPECT_EQ(threadsNow(), alone);

    startTeamWithNextJob(6);
    EXPECT_EQ(threadsNow(), alone);
    static std::atomic<int> runs[6];
    for (auto& r : runs) {
        r = 0;
    }
    // Every member comes to the job that started it, once.
    runOnTeam([](int member) {
        runs[member].fetch_add(1);
        int inside = 0;
        do {
            inside = 0;
            for (auto& r : runs) {
                inside += r.load();
            }
            std::this_thread::yield();
        } while (inside < 6);
    });
    for (auto& r : runs) {
        EXPECT_EQ(r.load(), 1);
    }
    EXPECT_EQ(teamSize, 6);
    stopTeam();
}

// The first two CPUs of the process's mask, which this thread, and so the
// team's workers, are then given; false when there are fewer.
bool narrowToTwoCpus(cpu_set_t& given, cpu_set_t& two)
{
    if (sched_getaffinity(0, sizeof given, &given) != 0 || CPU_COUNT(&given) < 2) {
        return false;
    }
    CPU_ZERO(&two);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
        if (CPU_ISSET(cpu, &given)) {
            CPU_SET(cpu, &two);
            ++taken;
        }
    }
    return sched_setaffinity(0, sizeof two, &two) == 0;
}

// However each worker started, on its creator's CPU or not, it runs with the
// CPUs the process was given. On two CPUs, with eight members a round, many
// start on their creator's CPU and move off it.
TEST(ThreadTeam, EveryWorkerKeepsTheProcessesCpus)
{
    cpu_set_t given, two;
    if (!narrowToTwoCpus(given, two)) {
        GTEST_SKIP() << "this process may run on one CPU only";
    }
    static cpu_set_t seen[8];
    static std::atomic<int> arrived;
    for (int round = 0; round < 20; ++round) {
        round % 2 == 0 ? startTeam(8) : startTeamWithNextJob(8);
        arrived = 0;
        runOnTeam([](int member) {
            sched_getaffinity(0, sizeof seen[member], &seen[member]);
            arrived.fetch_add(1);
            while (arrived.load() < teamSize) {
                std::this_thread::yield();
            }
        });
        stopTeam();
        for (int member = 0; member < 8; ++member) {
            EXPECT_TRUE(CPU_EQUAL(&seen[member], &two)) << "member " << member << ", round " << round;
        }
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof given, &given), 0);
}

// A worker that moved off its creator's CPU and is refused the process's
// CPUs back works on with the other one, and every member still comes to
// every job; once the kernel allows masks again, the next team's workers
// have both CPUs. On two CPUs many workers start on their creator's.
TEST(ThreadTeam, AWorkerRefusedItsCpusBackWorksOnTheOthers)
{
    cpu_set_t given, two;
    if (!narrowToTwoCpus(given, two)) {
        GTEST_SKIP() << "this process may run on one CPU only";
    }
    static cpu_set_t seen[8];
    static std::atomic<int> arrived;
    const auto everyoneArrives = [](int member) {
        sched_getaffinity(0, sizeof seen[member], &seen[member]);
        arrived.fetch_add(1);
        while (arrived.load() < teamSize) {
            std::this_thread::yield();
        }
    };
    const int keptBefore = workersKeptOffTheirCreatorsCpu();
    masksRefused = 0;
    refuseWiderMasks = true;
    int narrowed = 0;
    for (int round = 0; round < 20; ++round) {
        round % 2 == 0 ? startTeam(8) : startTeamWithNextJob(8);
        arrived = 0;
        runOnTeam(everyoneArrives);
        EXPECT_EQ(arrived.load(), 8) << "round " << round;
        // A second job: a worker on the one CPU still joins it.
        arrived = 0;
        runOnTeam(everyoneArrives);
        EXPECT_EQ(arrived.load(), 8) << "round " << round;
        stopTeam();
        EXPECT_TRUE(CPU_EQUAL(&seen[0], &two)) << "round " << round;
        for (int member = 1; member < 8; ++member) {
            cpu_set_t within;
            CPU_AND(&within, &seen[member], &two);
            EXPECT_TRUE(CPU_EQUAL(&within, &seen[member])) << "member " << member << ", round " << round;
            const int count = CPU_COUNT(&seen[member]);
            EXPECT_TRUE(count == 1 || count == 2) << "member " << member << ", round " << round;
            narrowed += count == 1 ? 1 : 0;
        }
    }
    refuseWiderMasks = false;
    EXPECT_GT(narrowed, 0) << "no worker was ever refused its CPUs back";
    EXPECT_EQ(workersKeptOffTheirCreatorsCpu() - keptBefore, narrowed);
    EXPECT_EQ(masksRefused.load(), narrowed);
    startTeam(8);
    arrived = 0;
    runOnTeam(everyoneArrives);
    stopTeam();
    for (int member = 0; member < 8; ++member) {
        EXPECT_TRUE(CPU_EQUAL(&seen[member], &two)) << "member " << member << " after the refusals";
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof given, &given), 0);
}

// Value of a "Vm...:" line of /proc/self/status, in KiB.
long statusKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field, 0) == 0) {
            return std::stol(line.substr(std::strlen(field)));
        }
    }
    return -1;
}

// A team started again takes the stacks of the one before, once it has
// ended: a hundred starts of sixteen members map no more than the first.
TEST(ThreadTeam, StartingAgainMapsNoMoreStacks)
{
    startTeam(16);
    stopTeam();
    const long first = statusKiB("VmSize:");
    ASSERT_GT(first, 0);
    for (int round = 0; round < 100; ++round) {
        startTeam(16);
        stopTeam();
    }
    // Less than one team's stacks (8 MiB each by default) of slack, for
    // what the C library and a sanitizer may keep.
    EXPECT_LT(statusKiB("VmSize:") - first, 15 * 8 * 1024);
}

// A job that ends before the workers wake, then the end of the team: the
// workers still waking for the job must be counted out by the end, never
// lost, or stopTeam would wait for them forever. So too for workers that
// the job itself started, which may come after it has closed.
TEST(ThreadTeam, EndsRightAfterAJobNobodyJoined)
{
    for (int round = 0; round < 300; ++round) {
        round % 2 == 0 ? startTeam(8) : startTeamWithNextJob(8);
        runOnTeam([](int) {});
        stopTeam();
        ASSERT_EQ(teamSize, 1) << "round " << round;
    }
}
} // namespace
