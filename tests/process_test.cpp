// The process runner against children that hang, flood, leave processes
// behind or cannot be started, and against a parent with closed standard
// descriptors.
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <linux/sched.h>
#include <string>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "crosscheck/process.h"
#include "tests/crosscheck_fixture.h"
#include "tests/fixtures.h"

namespace {

class Runner : public ScratchTest {
protected:
    // ScratchTest's script, in which "> pid" writes to dir/pid, whatever
    // the working directory.
    std::string script(const std::string& name, std::string body)
    {
        for (std::size_t at = body.find("> pid"); at != std::string::npos; at = body.find("> pid", at + 1)) {
            body.replace(at, 5, "> '" + dir + "/pid'");
        }
        std::remove((dir + "/pid").c_str());
        return ScratchTest::script(name, body);
    }

    // The pid a fixture wrote into dir/name.
    int pidIn(const std::string& name)
    {
        int pid = 0;
        std::ifstream(dir + "/" + name) >> pid;
        return pid;
    }
};

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each of these would keep a runner without a timeout waiting forever; the
// timeout ends the run and takes every process of the child's group along.
TEST_F(Runner, TimeoutStopsEveryWayOfHanging)
{
    struct Case {
        const char* what;
        std::string body;
        bool escapes; // the sleeper leaves the group, so the test kills it
    };
    const Case cases[] = {
        {"sleeps after reading", "read x\necho started\nsleep 100000 & echo $! > pid\nwait\n", false},
        {"becomes sleep", "echo $$ > pid\nexec sleep 100000\n", false},
        {"closes its output and sleeps", "exec >&- 2>&-\nsleep 100000 & echo $! > pid\nwait\n", false},
        // Out of the group, the sleeper escapes the kill, but not the
        // timeout: its pipe end no longer holds the run, which is judged on
        // what the script wrote before its exit. The script ends once the
        // sleeper is the leader of its own session (field 6 of its stat),
        // so that its exit, which kills the group, cannot take the sleeper
        // along. Left processes are not adopted here (see
        // WhatAChildLeavesOutsideItsGroupIsKilledWhenAdopted).
        {"leaves a sleeper in a new session",
         "setsid sleep 100000 & echo $! > pid\n"
         "while [ \"$(cut -d' ' -f6 /proc/$!/stat)\" != $! ]; do sleep 0.01; done\n",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = script("hang", c.body);
        // The timeout must come after the script has set itself up: noted
        // the pid and, when the sleeper escapes, exited. On a loaded machine
        // that can take longer than the first timeout; such a run shows
        // nothing and is made again with twice the time.
        RunOptions options;
        ProgramRun run;
        int pid = 0;
        for (options.timeoutSeconds = 0.5;; options.timeoutSeconds *= 2) {
            std::remove((dir + "/pid").c_str());
            const auto start = std::chrono::steady_clock::now();
            run = runProgram(path, "x\n", options);
            EXPECT_LT(secondsSince(start), options.timeoutSeconds + 30.0);
            pid = pidIn("pid");
            if ((pid > 0 && (!c.escapes || run.exited)) || options.timeoutSeconds >= 32) {
                break;
            }
            if (pid > 0) {
                kill(pid, SIGKILL);
            }
        }
        EXPECT_EQ(run.timedOut, !c.escapes);
        ASSERT_GT(pid, 0);
        if (c.escapes) {
            EXPECT_TRUE(run.exited);
            EXPECT_EQ(run.status, 0);
            EXPECT_FALSE(processGone(pid)) << "the sleeper was not adopted, so nothing here may kill it";
            kill(pid, SIGKILL);
        } else {
            EXPECT_FALSE(run.exited);
            EXPECT_EQ(run.signal, SIGKILL);
        }
        EXPECT_TRUE(waitUntilGone(pid)) << "pid " << pid << " survived";
    }
}

// A child that exits and leaves a background process holding its output
// ends the run at once: its group is killed on its exit.
TEST_F(Runner, ExitTakesTheChildsBackgroundProcessesAlong)
{
    const std::string path = script("leave", "echo answer\nsleep 100000 & echo $! > pid\n");
    const ProgramRun run = runProgram(path, "");
    EXPECT_FALSE(run.timedOut);
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "answer\n");
    EXPECT_TRUE(waitUntilGone(pidIn("pid")));
}

TEST_F(Runner, OutputBeyondTheLimitStopsTheChild)
{
    struct Case {
        const char* body;
        bool onOut;
    };
    for (const Case& c : {Case{"yes 1 1\n", true}, Case{"yes 1 1 >&2\n", false}}) {
        RunOptions options;
        options.outputLimit = 1000;
        options.errorLimit = 3000;
        const ProgramRun run = runProgram(script("flood", c.body), "", options);
        EXPECT_EQ(run.outputOverflow, c.onOut) << c.body;
        EXPECT_EQ(run.errorOverflow, !c.onOut) << c.body;
        EXPECT_EQ(run.out.size(), c.onOut ? 1000u : 0u);
        EXPECT_EQ(run.err.size(), c.onOut ? 0u : 3000u);
        EXPECT_EQ(run.out.substr(0, 4), c.onOut ? "1 1\n" : "");
        EXPECT_FALSE(run.exited);
        EXPECT_EQ(run.signal, SIGKILL);
    }
    // Exactly the limit is no overflow.
    RunOptions options;
    options.outputLimit = 4;
    const ProgramRun run = runProgram(script("four", "printf 1234\n"), "", options);
    EXPECT_FALSE(run.outputOverflow);
    EXPECT_EQ(run.out, "1234");
    EXPECT_EQ(run.status, 0);
}

TEST_F(Runner, ReportsAProgramThatCannotBeStarted)
{
    struct Case {
        const char* what;
        std::string path;
        const char* reason;
    };
    const Case cases[] = {
        {"no #! line", writeFixture(dir, "plain", "echo hello\n"), "Exec format error"},
        {"a bad ELF",
         writeFixture(dir, "elf",
                      std::string("\x7f"
                                  "ELF\x02\x01\x01",
                                  7) +
                          std::string(64, '\0')),
         "Exec format error"},
        {"a directory", dir, "Permission denied"},
        {"a missing file", dir + "/missing", "No such file or directory"},
        {"a file without the execute bit", writeFixture(dir, "noexec", "#!/bin/sh\necho hi\n", 0644),
         "Permission denied"},
    };
    for (const Case& c : cases) {
        const ProgramRun run = runProgram(c.path, "3 1 4\n");
        EXPECT_EQ(run.startError, "cannot execute " + c.path + ": " + c.reason) << c.what;
        EXPECT_FALSE(run.exited) << c.what;
        EXPECT_EQ(run.out, "") << c.what;
    }
    RunOptions options;
    options.stdinPath = dir + "/missing";
    EXPECT_EQ(runProgram("/bin/cat", "", options).startError,
              "cannot open " + dir + "/missing as standard input: No such file or directory");
}

// With 0 and 1 closed in the parent, the pipes land on them; the child must
// still get its input and its output.
TEST_F(Runner, PipesOnTheParentsClosedDescriptorsStillReachTheChild)
{
    const int savedIn = dup(0), savedOut = dup(1);
    ASSERT_GE(savedIn, 0);
    ASSERT_GE(savedOut, 0);
    close(0);
    close(1);
    const ProgramRun run = runProgram("/bin/cat", "through\n");
    dup2(savedIn, 0);
    dup2(savedOut, 1);
    close(savedIn);
    close(savedOut);
    EXPECT_EQ(run.out, "through\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
}

TEST_F(Runner, PassesTheEnvironmentThroughWithChanges)
{
    setenv("KORVEL_RUNNER_KEPT", "kept", 1);
    setenv("KORVEL_RUNNER_GONE", "gone", 1);
    RunOptions options;
    options.arguments = {"-c", "echo \"$KORVEL_RUNNER_KEPT ${KORVEL_RUNNER_GONE-unset} $KORVEL_RUNNER_NEW\""};
    EXPECT_EQ(runProgram("/bin/sh", "", options).out, "kept gone \n");
    options.environment = {"KORVEL_RUNNER_GONE", "KORVEL_RUNNER_NEW=a=b"};
    EXPECT_EQ(runProgram("/bin/sh", "", options).out, "kept unset a=b\n");
    unsetenv("KORVEL_RUNNER_KEPT");
    unsetenv("KORVEL_RUNNER_GONE");
}

// A child that reads nothing of a large input must not stall or kill the
// runner; children side by side each get their own input and bounds.
TEST_F(Runner, ChildrenSideBySide)
{
    RunOptions quick;
    quick.timeoutSeconds = 0.5;
    const std::vector<Launch> launches = {
        {"/bin/true", std::string(8 << 20, 'x'), {}},
        {"/bin/cat", "one\n", {}},
        {script("hang", "sleep 100000\n"), "", quick},
        {"/bin/cat", std::string(1 << 20, 'y'), {}},
    };
    const std::vector<ProgramRun> runs = runSideBySide(launches);
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[0].status, 0);
    EXPECT_FALSE(runs[0].timedOut);
    EXPECT_EQ(runs[1].out, "one\n");
    EXPECT_TRUE(runs[2].timedOut);
    EXPECT_EQ(runs[3].out, launches[3].input);
}

// With adoption on, whatever a child leaves outside its group, however
// deep, comes back to this process at its parent's death and is killed
// when the child's run ends: the run ends at the child's exit, judged on
// what it wrote, with nothing left running, and without a timeout.
TEST_F(Runner, WhatAChildLeavesOutsideItsGroupIsKilledWhenAdopted)
{
    // Each notes the pid of what it leaves in pid, and returns only once
    // that has left the group (field 5 of its stat, the group, is no longer
    // the script's), so that the group's kill at the exit cannot reach it.
    const std::string pidFile = "'" + dir + "/pid'";
    const std::string left =
        "while [ \"$(cut -d' ' -f5 /proc/$(cat " + pidFile + ")/stat)\" = $$ ]; do sleep 0.01; done\n";
    struct Case {
        const char* what;
        std::string body;
    };
    const Case cases[] = {
        {"a sleeper in a new session holding the output", "echo answer\nsetsid sleep 100000 & echo $! > pid\n" + left},
        {"a sleeper in a new session, the output elsewhere",
         "echo answer\nsetsid sleep 100000 >/dev/null 2>&1 & echo $! > pid\n" + left},
        {"a sleeper whose parent, in the group, dies first",
         "echo answer\n(setsid sleep 100000 & echo $! > pid)\n" + left},
        {"a new session's leader and the sleeper in its group",
         "echo answer\nsetsid sh -c 'sleep 100000 & echo $! > pid; wait' &\n"
         "while [ ! -s " +
             pidFile + " ]; do sleep 0.01; done\n" + left},
        // The sleeper comes back only once the group's kill has ended its
        // parent, after the child's exit has been seen.
        {"a sleeper whose parent stays in the group",
         "echo answer\nsh -c 'setsid sleep 100000 & echo $! > pid; wait' &\n"
         "while [ ! -s " +
             pidFile + " ]; do sleep 0.01; done\n" + left},
        {"a sleeper in a group of its own, the output held",
         "echo answer\nperl -e 'setpgrp(0, 0); sleep 100000' & echo $! > pid\n" + left},
    };
    ASSERT_TRUE(adoptLeftProcesses());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = script("leave", c.body);
        // The run ends at the script's exit, not at the timeout, where a
        // runner that left the sleeper holding the output would end it.
        RunOptions options;
        options.timeoutSeconds = 120;
        const auto start = std::chrono::steady_clock::now();
        const ProgramRun run = runProgram(path, "", options);
        EXPECT_LT(secondsSince(start), options.timeoutSeconds / 2);
        EXPECT_FALSE(run.timedOut);
        EXPECT_TRUE(run.exited);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, "answer\n");
        EXPECT_EQ(run.err, "");
        const int pid = pidIn("pid");
        ASSERT_GT(pid, 0);
        // runSideBySide returns only once nothing left runs.
        EXPECT_TRUE(processGone(pid)) << "pid " << pid << " survived";
        if (!waitUntilGone(pid)) {
            kill(pid, SIGKILL);
        }
    }
    ASSERT_TRUE(adoptLeftProcesses(false));
}

// A child that someone else reaps (here a SIGCHLD handler of this process
// that reaps every child) has an end nobody can tell: the run is an error,
// never an exit status.
TEST_F(Runner, AChildReapedBySomeoneElseIsAnErrorNotAnExitStatus)
{
    struct sigaction reaper {
    }, before{};
    reaper.sa_handler = [](int) {
        const int saved = errno;
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        errno = saved;
    };
    sigemptyset(&reaper.sa_mask);
    reaper.sa_flags = SA_RESTART;
    ASSERT_EQ(sigaction(SIGCHLD, &reaper, &before), 0);
    // Side by side, some are reaped before their exit is seen and some
    // after; a runner that took either for an exit would hang or pass.
    const std::string quick = script("quick", "echo answer\nexit 3\n");
    RunOptions bounded;
    bounded.timeoutSeconds = 20;
    const std::vector<Launch> launches(6, Launch{quick, "", bounded});
    auto outcome = std::make_shared<std::promise<std::string>>();
    std::future<std::string> said = outcome->get_future();
    std::thread([launches, outcome] {
        try {
            const std::vector<ProgramRun> runs = runSideBySide(launches);
            std::string shown = "no error:";
            for (const ProgramRun& r : runs) {
                shown += " exited " + std::to_string(r.exited) + " status " + std::to_string(r.status);
            }
            outcome->set_value(shown);
        } catch (const std::runtime_error& e) {
            outcome->set_value(e.what());
        }
    }).detach();
    const bool ended = said.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    ASSERT_TRUE(ended) << "the runner hangs";
    sigaction(SIGCHLD, &before, nullptr);
    EXPECT_EQ(said.get(), "waiting for " + quick + " failed: No child processes");
}

// A SIGCHLD ignored from the start, as a parent may leave it across exec,
// would have the kernel reap every child: the runner sets it back.
TEST_F(Runner, AnIgnoredSigchldIsSetBackToItsDefault)
{
    struct sigaction ignore {
    }, before{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ASSERT_EQ(sigaction(SIGCHLD, &ignore, &before), 0);
    ProgramRun run;
    std::string error;
    try {
        run = runProgram(script("quick", "echo answer\nexit 3\n"), "");
    } catch (const std::runtime_error& e) {
        error = e.what();
    }
    struct sigaction now {};
    sigaction(SIGCHLD, &before, &now);
    EXPECT_EQ(error, "");
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out, "answer\n");
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

// In a child of the test: a limit the runner's child may not set, since
// its hard limit is above the one it has and nobody may raise it; the exit
// status says whether the start failed on it.
int startUnderALimitThatCannotBeSet()
{
    rlimit stack{};
    getrlimit(RLIMIT_STACK, &stack);
    const rlim_t hard = 16 << 20;
    const rlimit lowered{std::min(stack.rlim_cur, hard), hard};
    if (setrlimit(RLIMIT_STACK, &lowered) != 0) {
        return 3;
    }
    // Root may raise a hard limit; nobody may not.
    if (geteuid() == 0 && setuid(65534) != 0) {
        return 4;
    }
    RunOptions options;
    options.stackLimit = 2 * hard;
    const ProgramRun run = runProgram("/bin/true", "", options);
    std::fprintf(stderr, "start error '%s', exited %d\n", run.startError.c_str(), run.exited ? 1 : 0);
    const bool refused = run.startError == "cannot set the resource limits of /bin/true: Operation not permitted";
    return refused && !run.exited ? 0 : 1;
}

// A limit that cannot be set stops the start, as every other step does.
TEST(RunnerLimits, ALimitThatCannotBeSetIsAStartError)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(startUnderALimitThatCannotBeSet()), ::testing::ExitedWithCode(0), "");
}

// Starts sleep with exactly that pid, through clone3's set_tid, which
// takes CAP_SYS_ADMIN; -1 with errno set when it cannot.
pid_t startSleepAt(pid_t pid)
{
    pid_t wanted[1] = {pid};
    clone_args args{};
    args.exit_signal = SIGCHLD;
    args.set_tid = reinterpret_cast<std::uintptr_t>(wanted);
    args.set_tid_size = 1;
    const long got = syscall(SYS_clone3, &args, sizeof args);
    if (got == 0) {
        execl("/bin/sleep", "sleep", "100000", static_cast<char*>(nullptr));
        _exit(127);
    }
    return static_cast<pid_t>(got);
}

// A fixture that noted itself is gone once it has ended, even while a
// later process runs with its pid, as one does once the pids wrap: the
// later one is not taken for it.
TEST_F(Runner, ANotedProcessIsNotTakenForALaterOneWithItsPid)
{
    const std::string path = script("note", noteProcess(dir + "/noted") + "\nexec sleep 100000\n");
    const pid_t first = fork();
    ASSERT_GE(first, 0);
    if (first == 0) {
        execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    std::vector<ProcessId> noted;
    for (int k = 0; k < 500 && noted.empty(); ++k) {
        noted = notedProcesses(dir + "/noted");
        if (noted.empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    const bool running = !noted.empty() && !processGone(noted[0]);
    kill(first, SIGKILL);
    waitpid(first, nullptr, 0);
    ASSERT_EQ(noted.size(), 1u);
    EXPECT_EQ(noted[0].pid, first);
    EXPECT_TRUE(running) << "the fixture, still running, was taken for gone";
    // Start times count in clock ticks (sysconf(_SC_CLK_TCK) a second, 100
    // on Linux): waiting out a few ticks puts the later process in a later
    // one, as a pid's reuse after any wrap does.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const pid_t second = startSleepAt(first);
    if (second < 0) {
        GTEST_SKIP() << "cannot start a process at a given pid here: " << std::strerror(errno);
    }
    const ProcessId later = processNow(second);
    const bool laterRuns = !processGone(later);
    const bool firstGone = processGone(noted[0]);
    kill(second, SIGKILL);
    waitpid(second, nullptr, 0);
    EXPECT_EQ(second, first);
    EXPECT_TRUE(laterRuns) << "pid " << second << " runs sleep again";
    EXPECT_TRUE(firstGone) << "pid " << first << " was taken for the process that noted itself (started at tick "
                           << noted[0].start << "), which ended; the one there now started at tick " << later.start;
}

} // namespace
