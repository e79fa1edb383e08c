// korvel-crosscheck killed by a signal while its programs hang: nothing of
// any program's process group may outlive it.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "crosscheck/process.h"
#include "crosscheck/programs.h"
#include "tests/crosscheck_fixture.h"
#include "tests/fixtures.h"

namespace {

using Clock = std::chrono::steady_clock;

// Whether process group g is empty by the deadline. Its members are this
// process's children by then (it is their subreaper once korvel-crosscheck
// is gone), and a zombie still counts as a member, so the dead are reaped
// here as they come.
bool groupGoneBy(pid_t g, Clock::time_point deadline)
{
    for (;;) {
        while (waitpid(-g, nullptr, WNOHANG) > 0) {
        }
        if (kill(-g, 0) != 0 && errno == ESRCH) {
            return true;
        }
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

class CrosscheckSignals : public ScratchTest {
protected:
    void SetUp() override
    {
        ScratchTest::SetUp();
        // The programs korvel-crosscheck leaves behind come to this process,
        // not to whatever init the machine runs, which may never reap them.
        ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        // korvel-crosscheck killed by SIGQUIT writes no core file.
        getrlimit(RLIMIT_CORE, &coreLimit);
        const rlimit none{0, coreLimit.rlim_max};
        setrlimit(RLIMIT_CORE, &none);
    }
    void TearDown() override
    {
        setrlimit(RLIMIT_CORE, &coreLimit);
        prctl(PR_SET_CHILD_SUBREAPER, 0);
        ScratchTest::TearDown();
    }

    rlimit coreLimit{};
};

// Each program is a stand-in that notes its pid and its parent's, then
// hangs; its group holds a shell and a background sleep, which only a kill
// of the whole group reaches. korvel-crosscheck cannot catch SIGKILL: then
// the kernel kills each program, and only the program itself, so that
// stand-in is the one process of its group.
TEST_F(CrosscheckSignals, EveryTerminatingSignalTakesTheProgramsAlong)
{
    struct Case {
        const char* what;
        int sig;
        int times; // sent one after another, a microsecond apart
        // Nonzero: sig is ignored when korvel-crosscheck starts, and this
        // signal follows it. Were sig caught instead, it would end the run
        // first: the kernel hands a process its pending signals lowest
        // number first, and both are pending before either is handled.
        int then = 0;
    };
    const Case cases[] = {
        {"SIGINT", SIGINT, 1},
        {"SIGTERM", SIGTERM, 1},
        {"SIGHUP", SIGHUP, 1},
        {"SIGQUIT", SIGQUIT, 1},
        {"SIGUSR1", SIGUSR1, 1},
        {"SIGUSR2", SIGUSR2, 1},
        {"SIGALRM", SIGALRM, 1},
        {"a real-time signal", SIGRTMIN + 1, 1},
        // Some arrive while the first one's handler runs (not every time:
        // hence four cases).
        {"SIGINT again and again", SIGINT, 1000},
        {"SIGTERM again and again", SIGTERM, 1000},
        {"SIGHUP again and again", SIGHUP, 1000},
        {"SIGQUIT again and again", SIGQUIT, 1000},
        {"SIGKILL", SIGKILL, 1},
        {"SIGHUP ignored from the start, then SIGTERM", SIGHUP, 1, SIGTERM},
    };
    for (const Case& c : cases) {
        const std::string pidFile = dir + "/pids-" + std::to_string(&c - cases);
        const std::string note = "echo $$ $PPID >> '" + pidFile + "'\n";
        const std::string standIn = writeFixture(
            dir, "hang-" + std::to_string(&c - cases),
            "#!/bin/sh\n" + (c.sig == SIGKILL ? note + "exec sleep 100000\n" : "sleep 100000 &\n" + note + "wait\n"));
        RunOptions options;
        for (int q = 0; q < PROGRAM_COUNT; ++q) {
            options.arguments.insert(options.arguments.end(), {"--" + shortName(q), standIn});
        }
        options.arguments.insert(options.arguments.end(), {"--count", "1", "--timeout", "1000"});
        options.environment = {"KORVEL_THREADS", "KORVEL_SWEEP_KERNEL"};
        // Only for a korvel-crosscheck that never starts its programs.
        options.timeoutSeconds = 120;
        std::string path = crosscheck;
        if (c.then != 0) {
            path = "/bin/sh";
            options.arguments.insert(options.arguments.begin(),
                                     {"-c", "trap '' " + std::to_string(c.sig) + "; exec \"$0\" \"$@\"", crosscheck});
        }
        ProgramRun r;
        std::thread runner([&] { r = runProgram(path, "", options); });

        // The groups, once all four programs run, and the parent they name,
        // korvel-crosscheck.
        std::vector<pid_t> groups;
        pid_t parent = 0;
        for (const Clock::time_point until = Clock::now() + std::chrono::seconds(60);
             groups.size() < PROGRAM_COUNT && Clock::now() < until;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::ifstream listed(pidFile);
            groups.clear();
            for (pid_t g = 0; listed >> g >> parent;) {
                groups.push_back(g);
            }
        }
        if (groups.size() == PROGRAM_COUNT) {
            // A handle taken while korvel-crosscheck still runs, so that the
            // signals that follow its end, once the runner has reaped it,
            // reach no other process that got its pid. The calls are made
            // directly: the C library's wrappers are younger and, in some
            // versions, cannot be linked from C++.
            const int handle = static_cast<int>(syscall(SYS_pidfd_open, parent, 0));
            EXPECT_GE(handle, 0) << c.what << ": " << std::strerror(errno);
            for (int k = 0; handle >= 0 && k < c.times; ++k) {
                syscall(SYS_pidfd_send_signal, handle, c.sig, nullptr, 0);
                for (const Clock::time_point next = Clock::now() + std::chrono::microseconds(1); Clock::now() < next;) {
                }
            }
            if (handle >= 0 && c.then != 0) {
                syscall(SYS_pidfd_send_signal, handle, c.then, nullptr, 0);
            }
            if (handle >= 0) {
                close(handle);
            }
        }
        runner.join();
        ASSERT_EQ(groups.size(), static_cast<std::size_t>(PROGRAM_COUNT)) << c.what << ": " << r.err;
        EXPECT_FALSE(r.exited) << c.what << ": exit status " << r.status << "\n" << r.err;
        EXPECT_EQ(r.signal, c.then != 0 ? c.then : c.sig) << c.what;
        EXPECT_FALSE(r.timedOut) << c.what;
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
        for (pid_t g : groups) {
            EXPECT_TRUE(groupGoneBy(g, deadline)) << c.what << ": the group of " << g << " survived";
            // Cleared for the next case even so.
            kill(-g, SIGKILL);
            groupGoneBy(g, Clock::now() + std::chrono::seconds(10));
        }
    }
}

// A candidate runs in a process group of its own like the four programs,
// and goes with them, a file and a command line alike.
TEST_F(CrosscheckSignals, ACandidateGoesWithThePrograms)
{
    for (const char* option : {"--candidate", "--candidate-command"}) {
        SCOPED_TRACE(option);
        const std::string pidFile = dir + "/pids-" + option;
        const std::string body = "sleep 100000 &\necho $$ $PPID >> '" + pidFile + "'\nwait\n";
        const std::string standIn = writeFixture(dir, "hang", "#!/bin/sh\n" + body);
        RunOptions options;
        for (int q = 0; q < PROGRAM_COUNT; ++q) {
            options.arguments.insert(options.arguments.end(), {"--" + shortName(q), standIn});
        }
        const std::string candidate = option == std::string("--candidate") ? standIn : body;
        options.arguments.insert(options.arguments.end(), {option, candidate, "--count", "1", "--timeout", "1000"});
        options.environment = {"KORVEL_THREADS", "KORVEL_SWEEP_KERNEL"};
        options.timeoutSeconds = 120;
        ProgramRun r;
        std::thread runner([&] { r = runProgram(crosscheck, "", options); });
        std::vector<pid_t> groups;
        pid_t parent = 0;
        for (const Clock::time_point until = Clock::now() + std::chrono::seconds(60);
             groups.size() < PROGRAM_COUNT + 1 && Clock::now() < until;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::ifstream listed(pidFile);
            groups.clear();
            for (pid_t g = 0; listed >> g >> parent;) {
                groups.push_back(g);
            }
        }
        // korvel-crosscheck is still running, since its programs hang, so its
        // pid is its own.
        if (groups.size() == PROGRAM_COUNT + 1) {
            kill(parent, SIGTERM);
        }
        runner.join();
        ASSERT_EQ(groups.size(), static_cast<std::size_t>(PROGRAM_COUNT + 1)) << r.err;
        EXPECT_FALSE(r.exited) << r.out << r.err;
        EXPECT_EQ(r.signal, SIGTERM);
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
        for (pid_t g : groups) {
            EXPECT_TRUE(groupGoneBy(g, deadline)) << "the group of " << g << " survived";
            kill(-g, SIGKILL);
            groupGoneBy(g, Clock::now() + std::chrono::seconds(10));
        }
    }
}

// What a program started in a session of its own is out of reach of its
// group's kill; korvel-crosscheck, its subreaper, has it back once the
// program is dead, and kills it before it ends by the signal.
TEST_F(CrosscheckSignals, WhatTheProgramsLeftOutsideTheirGroupsGoesToo)
{
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        const std::string pidFile = dir + "/pids-" + std::to_string(sig);
        const std::string leftFile = dir + "/left-" + std::to_string(sig);
        const std::string standIn = writeFixture(dir, "leave-" + std::to_string(sig),
                                                 "#!/bin/sh\nsetsid sleep 100000 & echo $! >> '" + leftFile +
                                                     "'\necho $$ $PPID >> '" + pidFile + "'\nexec sleep 100000\n");
        RunOptions options;
        for (int q = 0; q < PROGRAM_COUNT; ++q) {
            options.arguments.insert(options.arguments.end(), {"--" + shortName(q), standIn});
        }
        options.arguments.insert(options.arguments.end(),
                                 {"--candidate", standIn, "--count", "1", "--timeout", "1000"});
        options.environment = {"KORVEL_THREADS", "KORVEL_SWEEP_KERNEL"};
        options.timeoutSeconds = 120;
        ProgramRun r;
        std::thread runner([&] { r = runProgram(crosscheck, "", options); });
        // Every program runs, and what each left leads a session of its own
        // (field 6 of its stat), beyond its program's group.
        std::vector<pid_t> left;
        pid_t parent = 0;
        auto inSessions = [&] {
            std::ifstream listed(pidFile), leaving(leftFile);
            int programs = 0;
            for (pid_t g = 0; listed >> g >> parent;) {
                ++programs;
            }
            left.clear();
            for (pid_t pid = 0; leaving >> pid;) {
                left.push_back(pid);
            }
            if (programs < PROGRAM_COUNT + 1 || left.size() < static_cast<std::size_t>(PROGRAM_COUNT + 1)) {
                return false;
            }
            for (pid_t pid : left) {
                std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
                std::string line;
                std::getline(stat, line);
                const std::size_t close = line.rfind(')');
                std::istringstream fields(close == std::string::npos ? "" : line.substr(close + 2));
                std::string state, ppid, group, session;
                fields >> state >> ppid >> group >> session;
                if (session != std::to_string(pid)) {
                    return false;
                }
            }
            return true;
        };
        bool ready = false;
        for (const Clock::time_point until = Clock::now() + std::chrono::seconds(60); !ready && Clock::now() < until;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ready = inSessions();
        }
        // korvel-crosscheck is still running, since its programs hang, so
        // its pid is its own.
        if (ready) {
            kill(parent, sig);
        }
        runner.join();
        ASSERT_TRUE(ready) << strsignal(sig) << ": " << r.err;
        EXPECT_FALSE(r.exited) << strsignal(sig) << ": " << r.out << r.err;
        EXPECT_EQ(r.signal, sig);
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
        for (pid_t pid : left) {
            EXPECT_TRUE(groupGoneBy(pid, deadline)) << strsignal(sig) << ": " << pid << " survived";
            kill(-pid, SIGKILL);
            groupGoneBy(pid, Clock::now() + std::chrono::seconds(10));
        }
    }
}

} // namespace
