// The process runner against children that hang, flood, leave processes
// behind or cannot be started, and against a parent with closed standard
// descriptors.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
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
        bool escapes;  // the sleeper leaves the group, so the test kills it
    };
    const Case cases[] = {
        {"sleeps after reading", "read x\necho started\nsleep 100000 & echo $! > pid\nwait\n", false},
        {"becomes sleep", "echo $$ > pid\nexec sleep 100000\n", false},
        {"closes its output and sleeps", "exec >&- 2>&-\nsleep 100000 & echo $! > pid\nwait\n", false},
        // Out of the group, the sleeper escapes the kill, but not the
        // timeout: its pipe end no longer holds the run. The script ends
        // once the sleeper is the leader of its own session (field 6 of its
        // stat), so that its exit, which kills the group, cannot take the
        // sleeper along.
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
            if ((pid > 0 && (!c.escapes || run.exited)) || options.timeoutSeconds >= 32) break;
            if (pid > 0) kill(pid, SIGKILL);
        }
        EXPECT_TRUE(run.timedOut);
        ASSERT_GT(pid, 0);
        if (c.escapes) {
            EXPECT_TRUE(run.exited);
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
        {"a bad ELF", writeFixture(dir, "elf", std::string("\x7f" "ELF\x02\x01\x01", 7) + std::string(64, '\0')),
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

} // namespace
