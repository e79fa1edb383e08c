// korvel-crosscheck at descriptor, address-space and process limits: with
// correct programs no limit may give a disagreement or let a program's
// streams leak into the command's own, and none may leave a process behind.
#include <algorithm>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "crosscheck/inputs.h"
#include "crosscheck/programs.h"
#include "tests/crosscheck_fixture.h"
#include "tests/fixtures.h"

namespace {

class CrosscheckLimits : public ScratchTest {
protected:
    // korvel-crosscheck with the real programs, colsplit replaced when
    // given, under "ulimit LIMIT" set by a shell that then becomes it. The
    // input reaches korvel-crosscheck's own standard input, where no
    // program may read it.
    static ProgramRun underLimit(const std::string& limit, const std::vector<std::string>& extra,
                                 const std::string& colsplit = "", const std::vector<std::string>& prefix = {})
    {
        RunOptions options;
        options.arguments = prefix;
        options.arguments.insert(options.arguments.end(),
                                 {"-c", "ulimit " + limit + " || exit 99; exec \"$0\" \"$@\"", crosscheck});
        for (int q = 0; q < PROGRAM_COUNT; ++q) {
            options.arguments.push_back("--" + shortName(q));
            options.arguments.push_back(q == COLSPLIT && !colsplit.empty() ? colsplit : programs[q]);
        }
        options.arguments.insert(options.arguments.end(), extra.begin(), extra.end());
        options.timeoutSeconds = 120;
        options.environment = {"KORVEL_THREADS", "KORVEL_SWEEP_KERNEL"};
        const std::string shell = prefix.empty() ? "/bin/bash" : prefix.front();
        if (!prefix.empty()) {
            options.arguments.erase(options.arguments.begin());
        }
        return runProgram(shell, "2 1 4\n", options);
    }

    // A korvel-colsplit that never answers and notes itself, by pid and
    // start time: the programs' threads go through the pids so fast that a
    // pid noted at the first run may be another process's by the last.
    std::string hanging()
    {
        return writeFixture(dir, "hang", "#!/bin/sh\n" + noteProcess(dir + "/pids") + "\nexec sleep 100000\n");
    }

    // Every hanging program started so far is gone.
    void expectNoneLeft(const std::string& what)
    {
        for (const ProcessId& p : notedProcesses(dir + "/pids")) {
            EXPECT_TRUE(waitUntilGone(p))
                << what << ": " << p.pid << " (started at tick " << p.start << ") was left running";
        }
    }
};

// What any run under a limit may end in: a verdict of its own, or one line
// saying what could not be done and exit status 2.
void expectOwnVerdict(const ProgramRun& r, const std::string& what)
{
    ASSERT_TRUE(r.exited) << what << ": killed by signal " << r.signal << "\n" << r.err;
    ASSERT_NE(r.status, 99) << what << ": the shell could not set the limit";
    if (r.status == 2) {
        EXPECT_EQ(r.out, "") << what;
        EXPECT_EQ(r.err.rfind("korvel-crosscheck: ", 0), 0u) << what << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << what << ": " << r.err;
    }
}

// The undefined-behaviour sanitizer checks a dynamic type by copying the
// object's vtable into a pipe of its own, two descriptors beyond what the
// program counts on. Without them it reports a fault that is none ("invalid
// vptr", "memory cannot be printed") and ends the process with exit status
// 1 and nothing on standard output: under a sanitizer the limits leave it
// that room.
#ifdef KORVEL_SANITIZED
constexpr int sanitizerDescriptors = 2;
#else
constexpr int sanitizerDescriptors = 0;
#endif

TEST_F(CrosscheckLimits, DescriptorLimitsNeverGiveADisagreement)
{
    // Around the descriptors one input needs, and well above.
    const int limits[] = {6, 10, 12, 14, 16, 18, 20, 21, 22, 23, 24, 25, 26, 28, 32, 40, 64};
    for (const char* jobs : {"1", "64"}) {
        for (int limit : limits) {
            const int n = limit + sanitizerDescriptors;
            const std::string what = "ulimit -n " + std::to_string(n) + " --jobs " + jobs;
            const ProgramRun r =
                underLimit("-n " + std::to_string(n), {"--count", "8", "--max-n", "30", "--jobs", jobs});
            expectOwnVerdict(r, what);
            EXPECT_NE(r.status, 1) << what << ": " << r.out << r.err;
            if (r.status == 0) {
                EXPECT_EQ(r.out, agreedLine(1, 8, 30)) << what;
                EXPECT_EQ(r.err, "") << what;
            }
            // Enough descriptors for one input at a time must do.
            if (limit >= 40) {
                EXPECT_EQ(r.status, 0) << what << ": " << r.err;
            }
        }
    }
}

// A program that hangs is a disagreement, or, where the next program cannot
// be started, a run that cannot be made; either way it does not survive.
TEST_F(CrosscheckLimits, DescriptorLimitsLeaveNoProcessBehind)
{
    const std::string hang = hanging();
    for (const char* jobs : {"1", "4"}) {
        for (int n : {8, 12, 14, 16, 18, 20, 22, 24, 26, 40}) {
            const std::string what = "ulimit -n " + std::to_string(n) + " --jobs " + jobs;
            const ProgramRun r =
                underLimit("-n " + std::to_string(n), {"--count", "2", "--timeout", "0.3", "--jobs", jobs}, hang);
            expectOwnVerdict(r, what);
            EXPECT_NE(r.status, 0) << what;
            expectNoneLeft(what);
        }
    }
    EXPECT_FALSE(notedProcesses(dir + "/pids").empty()) << "no hanging program ever started";
}

// Under a small address space most threads cannot be started: the run goes
// on with those it has, down to the calling thread.
TEST_F(CrosscheckLimits, AddressSpaceLimitsLeaveTheVerdictAlone)
{
#ifdef KORVEL_SANITIZED
    GTEST_SKIP() << "a sanitizer's runtime cannot start under an address-space limit";
#endif
    const std::string hang = hanging();
    for (int kib : {60000, 100000, 200000, 400000}) {
        const std::string limit = "-v " + std::to_string(kib);
        ProgramRun r = underLimit(limit, {"--count", "100", "--max-n", "30", "--jobs", "64"});
        expectOwnVerdict(r, "ulimit " + limit);
        EXPECT_EQ(r.status, 0) << limit << ": " << r.err;
        EXPECT_EQ(r.out, agreedLine(1, 100, 30)) << limit;

        r = underLimit(limit, {"--count", "20", "--max-n", "30", "--jobs", "64", "--timeout", "0.3"}, hang);
        expectOwnVerdict(r, "ulimit " + limit + " with a hanging program");
        EXPECT_EQ(r.status, 1) << limit << ": " << r.err;
        expectNoneLeft("ulimit " + limit);
    }
    EXPECT_FALSE(notedProcesses(dir + "/pids").empty()) << "no hanging program ever started";
}

// The process limit binds only an unprivileged user: as root the test runs
// korvel-crosscheck as nobody, where it can.
TEST_F(CrosscheckLimits, ProcessLimitsNeverGiveADisagreement)
{
#ifdef KORVEL_SANITIZED
    GTEST_SKIP() << "a sanitizer's leak check starts a thread at each program's exit, which a process limit refuses";
#endif
    std::vector<std::string> prefix;
    if (geteuid() == 0) {
        prefix = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "/bin/bash"};
        RunOptions probe;
        probe.arguments = {
            "--reuid=65534", "--regid=65534", "--clear-groups", "/bin/sh", "-c", "test -x \"$0\" && test -x \"$1\"",
            crosscheck,      programs[SLOW]};
        const ProgramRun can = runProgram("/usr/bin/setpriv", "", probe);
        if (!can.exited || can.status != 0) {
            GTEST_SKIP() << "cannot run the programs as an unprivileged user here";
        }
    }
    int agreed = 0;
    for (int processes : {4, 8, 16, 64}) {
        const std::string what = "ulimit -u " + std::to_string(processes);
        const ProgramRun r = underLimit("-u " + std::to_string(processes),
                                        {"--count", "100", "--max-n", "30", "--jobs", "64"}, "", prefix);
        expectOwnVerdict(r, what);
        EXPECT_NE(r.status, 1) << what << ": " << r.out;
        if (r.status == 0) {
            EXPECT_EQ(r.out, agreedLine(1, 100, 30)) << what;
            ++agreed;
        }
    }
    // Room for a few programs at once must do, whatever else the user runs.
    EXPECT_GT(agreed, 0);
}

} // namespace
