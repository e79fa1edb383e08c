// korvel-crosscheck against stand-ins that hang, flood, cannot be executed
// or answer wrongly, and with its own standard descriptors closed or full.
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "crosscheck/command.h"
#include "crosscheck/inputs.h"
#include "crosscheck/programs.h"
#include "tests/crosscheck_fixture.h"
#include "tests/fixtures.h"

namespace {

class CrosscheckFaults : public ScratchTest {
protected:
    // The four real programs, one of them replaced, and the extra arguments.
    static std::vector<std::string> arguments(int replaced, const std::string& path, std::vector<std::string> extra)
    {
        std::vector<std::string> args;
        for (int q = 0; q < PROGRAM_COUNT; ++q) {
            args.push_back("--" + shortName(q));
            args.push_back(q == replaced ? path : programs[q]);
        }
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }

    static ProgramRun run(std::vector<std::string> args, RunOptions options = {})
    {
        options.arguments = std::move(args);
        // The inputs drawn depend on these; a test that means to sets them.
        options.environment.insert(options.environment.begin(), {"KORVEL_THREADS", "KORVEL_SWEEP_KERNEL"});
        return runProgram(crosscheck, "", options);
    }
};

TEST_F(CrosscheckFaults, AStandInThatMisbehavesIsADisagreementOnTheFirstInput)
{
    struct Case {
        const char* what;
        std::string body;
        const char* fault;
    };
    const Case cases[] = {
        {"sleeps after reading", "read x\nsleep 100000\n", "korvel-slow: did not finish before the timeout"},
        {"becomes sleep", "exec sleep 100000\n", "korvel-slow: did not finish before the timeout"},
        {"floods its output", "read x\nyes 1 1\n", "korvel-slow: printed more than any answer for N = 63"},
        {"floods standard error", "read x\nyes 1 1 >&2\n",
         "korvel-slow: wrote more than 1048576 bytes to standard error"},
    };
    for (const Case& c : cases) {
        const std::string slow = script("slow", c.body);
        // The real programs must answer within the timeout too; on a loaded
        // machine one may not, and the run that blames it is made again with
        // twice the time.
        ProgramRun r;
        for (double timeout = 0.5;; timeout *= 2) {
            // Each misbehaviour shows on the first input as drawn.
            r = run(arguments(SLOW, slow,
                              {"--count", "5", "--timeout", std::to_string(timeout), "--jobs", "2", "--no-shrink"}));
            const bool realOneLate = r.out.find(": did not finish before the timeout") != std::string::npos &&
                                     r.out.find("korvel-slow: did not finish before the timeout") == std::string::npos;
            if (!realOneLate || timeout >= 16) {
                break;
            }
        }
        EXPECT_TRUE(r.exited) << c.what;
        EXPECT_EQ(r.status, 1) << c.what << ": " << r.err;
        // Seed 1 starts with 63 90298373 -2147483648.
        EXPECT_EQ(r.out.rfind(std::string("korvel-crosscheck: disagreement on input 1 of 5 (seed 1, max-n 1000): ") +
                                  c.fault + "\n",
                              0),
                  0u)
            << c.what << ": " << r.out;
        EXPECT_NE(r.out.find("  echo \"63 90298373 -2147483648\" | '" + dir + "/slow'  # as korvel-slow\n"),
                  std::string::npos)
            << r.out;
        EXPECT_LT(r.out.size(), 8000u) << c.what;
    }
}

// A background process left holding the output is killed with its parent's
// group when the parent exits, so a correct answer still agrees.
TEST_F(CrosscheckFaults, ABackgroundProcessLeftBehindDoesNotHoldTheRun)
{
    const std::string slow = script("slow", "\"" + programs[SLOW] + "\"\nsleep 100000 &\n");
    const ProgramRun r = run(arguments(SLOW, slow, {"--count", "4", "--max-n", "20", "--timeout", "60"}));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, agreedLine(1, 4, 20));
}

// Started by a parent that ignores SIGCHLD, which exec keeps, the kernel
// would reap every program itself and no exit could be told: the run is the
// same as under the default.
TEST_F(CrosscheckFaults, AnIgnoredSigchldFromTheParentChangesNothing)
{
    const std::string ignoring = "trap '' CHLD; exec \"$0\" \"$@\"";
    RunOptions probe;
    probe.arguments = {"-c", ignoring, "/bin/grep", "^SigIgn:", "/proc/self/status"};
    // bash leaves the setting to what it runs; dash keeps SIGCHLD for itself.
    const std::string mask = runProgram("/bin/bash", "", probe).out;
    ASSERT_EQ(mask.rfind("SigIgn:\t", 0), 0u) << mask;
    // SIGCHLD is 17 on Linux: bit 16 of the mask, in its fifth hex digit
    // from the right.
    ASSERT_NE(std::stoull(mask.substr(8), nullptr, 16) & (1ull << (SIGCHLD - 1)), 0u)
        << "the shell does not leave SIGCHLD ignored across exec: " << mask;
    std::vector<std::string> args = {"-c", ignoring, crosscheck};
    const std::vector<std::string> rest = arguments(-1, "", {"--count", "5", "--max-n", "20", "--timeout", "3"});
    args.insert(args.end(), rest.begin(), rest.end());
    RunOptions options;
    options.arguments = args;
    options.environment = {"KORVEL_THREADS", "KORVEL_SWEEP_KERNEL"};
    // Far past what the five inputs take, so that a run that never ends
    // shows as one.
    options.timeoutSeconds = 60;
    const ProgramRun r = runProgram("/bin/bash", "", options);
    EXPECT_FALSE(r.timedOut) << r.out << r.err;
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, agreedLine(1, 5, 20));
    EXPECT_EQ(r.err, "");
    // A stand-in that fails is still seen to.
    args = {"-c", ignoring, crosscheck};
    const std::vector<std::string> failing =
        arguments(SLOW, script("slow", "exit 3\n"), {"--count", "5", "--max-n", "20", "--timeout", "3"});
    args.insert(args.end(), failing.begin(), failing.end());
    options.arguments = args;
    const ProgramRun f = runProgram("/bin/bash", "", options);
    EXPECT_EQ(f.status, 1) << f.out << f.err;
    EXPECT_EQ(f.out.rfind("korvel-crosscheck: disagreement on input 1 of 5 (seed 1, max-n 20): korvel-slow: exit "
                          "status 3 on an input it serves\n",
                          0),
              0u)
        << f.out;
}

TEST_F(CrosscheckFaults, AProgramThatCannotBeExecutedIsBadUsage)
{
    struct Case {
        const char* what;
        std::string path;
        const char* reason;
    };
    const Case cases[] = {
        {"no #! line", writeFixture(dir, "plain", "echo 0\n"), "Exec format error"},
        {"a bad ELF",
         writeFixture(dir, "elf",
                      std::string("\x7f"
                                  "ELF\x02\x01\x01",
                                  7) +
                          std::string(64, '\0')),
         "Exec format error"},
        {"a directory", dir, "Permission denied"},
    };
    for (const Case& c : cases) {
        const ProgramRun r = run(arguments(DUMMY, c.path, {"--count", "3"}));
        EXPECT_EQ(r.status, 2) << c.what << ": " << r.out;
        EXPECT_EQ(r.out, "") << c.what;
        EXPECT_EQ(r.err, "korvel-crosscheck: cannot run korvel-dummy as " + c.path + ": " + c.reason +
                             " (give --bin DIR or --dummy PATH)\n")
            << c.what;
    }
}

// Closed, full and broken standard descriptors, set up by a shell that then
// becomes korvel-crosscheck.
TEST_F(CrosscheckFaults, ClosedOrFullStandardDescriptors)
{
    struct Case {
        const char* redirect;
        std::vector<std::string> extra;
        int status;
        const char* err; // the start of standard error
    };
    const Case cases[] = {
        {"<&-", {"--count", "6", "--max-n", "30"}, 0, ""},
        {">/dev/full",
         {"--count", "6", "--max-n", "30"},
         2,
         "korvel-crosscheck: writing standard output failed: No space left on device\n"},
        {">&-",
         {"--count", "6", "--max-n", "30"},
         2,
         "korvel-crosscheck: writing standard output failed: Bad file descriptor\n"},
        {">/dev/full", {"--help"}, 2, "korvel-crosscheck: writing standard output failed: No space left on device\n"},
        {">&-", {"--version"}, 2, "korvel-crosscheck: writing standard output failed: Bad file descriptor\n"},
        // A disagreement that cannot be shown is as unsure a result as any.
        {">/dev/full",
         {"--dummy", KORVEL_ROWSPLIT},
         2,
         "korvel-crosscheck: writing standard output failed: No space left on device\n"},
        {">&-",
         {"--dummy", KORVEL_ROWSPLIT},
         2,
         "korvel-crosscheck: writing standard output failed: Bad file descriptor\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"-c", std::string("exec \"$0\" \"$@\" ") + c.redirect, crosscheck};
        const std::vector<std::string> rest = arguments(-1, "", c.extra);
        args.insert(args.end(), rest.begin(), rest.end());
        RunOptions options;
        options.arguments = args;
        options.environment = {"KORVEL_THREADS", "KORVEL_SWEEP_KERNEL"};
        const ProgramRun r = runProgram("/bin/sh", "", options);
        EXPECT_TRUE(r.exited) << c.redirect;
        EXPECT_EQ(r.status, c.status) << c.redirect << " " << c.extra.front() << ": " << r.out << r.err;
        EXPECT_EQ(r.err, c.err) << c.redirect << " " << c.extra.front();
        if (c.status == 0) {
            EXPECT_EQ(r.out, agreedLine(1, 6, 30));
        }
    }
}

// Every input disagrees, the first one last of all: with any number of jobs
// the report is the one for input 1, byte for byte.
TEST_F(CrosscheckFaults, TheFirstDisagreementInInputOrderWhateverTheJobs)
{
    const Task first = generateTasks(1, 1, 1000).front();
    std::string input = taskInput(first);
    input.pop_back();
    const std::string slow = script("slow", "read n b p\n[ \"$n $b $p\" = \"" + input + "\" ] && sleep 1\necho 0\n");
    std::string reference;
    for (const char* jobs : {"1", "4", "16"}) {
        for (const char* budget : {"64G", "1"}) {
            const ProgramRun r = run(
                arguments(SLOW, slow, {"--count", "12", "--max-n", "100", "--jobs", jobs, "--memory-budget", budget}));
            EXPECT_EQ(r.status, 1) << jobs;
            EXPECT_EQ(
                r.out.rfind("korvel-crosscheck: disagreement on input 1 of 12 (seed 1, max-n 100): korvel-slow: ", 0),
                0u)
                << jobs << ": " << r.out;
            if (reference.empty()) {
                reference = r.out;
            }
            EXPECT_EQ(r.out, reference) << "--jobs " << jobs << " --memory-budget " << budget;
        }
    }
}

TEST_F(CrosscheckFaults, TheSameInputsAgreeWithAnyJobs)
{
    for (const char* jobs : {"1", "3", "64"}) {
        const ProgramRun r = run(arguments(-1, "", {"--count", "30", "--max-n", "300", "--seed", "5", "--jobs", jobs}));
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.out, agreedLine(5, 30, 300));
        EXPECT_EQ(r.err, "");
    }
}

// With a KORVEL_ variable in force large grids are drawn, and where the
// reference does not serve N a program is held to its own run without the
// variables: a stand-in that prints another best path under them (the same
// sum, another tie rule) is caught there, and only there.
TEST_F(CrosscheckFaults, UnderKorvelVariablesAProgramIsHeldToItsOwnRunWithoutThem)
{
    struct Case {
        int program;
        const char* seed;
        const char* input;          // the seed's first input under the variables
        std::string underVariables; // what the stand-in does then
        const char* lines;          // of the run without the variables
    };
    const Case cases[] = {
        // Every weight is 0, so every path ties. korvel-rowsplit above
        // korvel-slow's capacity prints korvel-dummy's path ...
        {ROWSPLIT, "568", "4248 -1 -1", "exec '" + programs[DUMMY] + "'", "8496"},
        // ... and korvel-colsplit above korvel-dummy's the path down the first
        // column.
        {COLSPLIT, "161", "11389 2147483647 1",
         "read n b p\nawk -v n=\"$n\" 'BEGIN { print 0; for (i = 1; i <= n; i++) print i, 1; "
         "for (j = 2; j <= n; j++) print n, j }'",
         "22778"},
    };
    for (const Case& c : cases) {
        const std::string name = programNames[c.program];
        const std::string standIn =
            script(shortName(c.program), "if [ -n \"$KORVEL_THREADS\" ]; then\n" + c.underVariables + "\nelse\nexec '" +
                                             programs[c.program] + "'\nfi\n");
        RunOptions options;
        options.environment = {"KORVEL_THREADS=2", "KORVEL_SWEEP_KERNEL"};
        const std::vector<std::string> args =
            arguments(c.program, standIn, {"--seed", c.seed, "--count", "1", "--max-n", "30", "--no-shrink"});
        const ProgramRun r = run(args, options);
        EXPECT_EQ(r.status, 1) << name << ": " << r.err;
        EXPECT_EQ(r.out.rfind("korvel-crosscheck: disagreement on input 1 of 1 (seed " + std::string(c.seed) +
                                  ", max-n 30): " + name +
                                  " with KORVEL_THREADS=2 and without the KORVEL_ variables prints different answers: "
                                  "first difference at line ",
                              0),
                  0u)
            << r.out;
        // Pasted into a clean shell, the two lines give the two answers shown.
        const std::string echo = "echo \"" + std::string(c.input) + "\" | ";
        const std::string with = echo + "KORVEL_THREADS='2' '" + standIn + "'";
        const std::string without = echo + "env -u KORVEL_THREADS '" + standIn + "'";
        EXPECT_NE(r.out.find("  " + with + "  # as " + name + "\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("  " + without + "  # as " + name + "\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("  " + name + " without the KORVEL_ variables: exit status 0, " + c.lines + " lines"),
                  std::string::npos)
            << r.out;
        auto paste = [](const std::string& line) {
            RunOptions clean;
            clean.environment = {"KORVEL_THREADS", "KORVEL_SWEEP_KERNEL"};
            clean.arguments = {"-c", line};
            return runProgram("/bin/sh", "", clean).out;
        };
        EXPECT_EQ(paste(without), runProgram(programs[c.program], c.input).out) << name;
        EXPECT_NE(paste(with), paste(without)) << name;

        // Without the variables the same seed draws no large grid and the
        // tie rules never meet there.
        options.environment = {"KORVEL_THREADS", "KORVEL_SWEEP_KERNEL"};
        EXPECT_EQ(run(args, options).status, 0) << name;
    }
}

// The real programs under each variable in force: large grids of both kinds
// checked, and the last line names the largest.
TEST_F(CrosscheckFaults, UnderKorvelVariablesTheRealProgramsAgreeOnLargeGrids)
{
    // Seed 15 draws, under the variables, 12 16 12282 5714 2 30.
    const std::vector<Task> tasks = generateTasks(15, 6, 30, true);
    int largest = 0;
    for (const Task& t : tasks) {
        largest = std::max(largest, t.n);
    }
    ASSERT_GT(largest, MAX_DRAWN_N);
    ASSERT_TRUE(
        std::any_of(tasks.begin(), tasks.end(), [](const Task& t) { return t.n >= LARGE_FROM && t.n <= 10000; }));
    for (const char* variable : {"KORVEL_THREADS=3", "KORVEL_SWEEP_KERNEL=portable"}) {
        RunOptions options;
        options.environment = {"KORVEL_THREADS", "KORVEL_SWEEP_KERNEL", variable};
        const ProgramRun r = run(arguments(-1, "", {"--seed", "15", "--count", "6", "--max-n", "30"}), options);
        EXPECT_EQ(r.status, 0) << variable << ": " << r.out << r.err;
        EXPECT_EQ(r.out, "korvel-crosscheck: 6 inputs agreed (seed 15, largest N " + std::to_string(largest) + ")\n")
            << variable;
    }
    // Values that change nothing draw the plain inputs.
    RunOptions options;
    options.environment = {"KORVEL_THREADS=1", "KORVEL_SWEEP_KERNEL=auto"};
    const ProgramRun r = run(arguments(-1, "", {"--count", "8", "--max-n", "30"}), options);
    EXPECT_EQ(r.out, agreedLine(1, 8, 30));
}

TEST(CrosscheckCommandLine, VersionAndTheEndOfOptions)
{
    RunOptions options;
    options.environment = {"KORVEL_THREADS", "KORVEL_SWEEP_KERNEL"};
    options.arguments = {"--version"};
    ProgramRun r = runProgram(crosscheck, "", options);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("korvel-crosscheck ", 0), 0u) << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;

    options.arguments = {"--count",    "2",
                         "--max-n",    "10",
                         "--colsplit", programs[COLSPLIT],
                         "--rowsplit", programs[ROWSPLIT],
                         "--dummy",    programs[DUMMY],
                         "--slow",     programs[SLOW],
                         "--"};
    r = runProgram(crosscheck, "", options);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, agreedLine(1, 2, 10));

    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--", "--help"}, std::vector<std::string>{"--count", "2", "--", "x"}}) {
        options.arguments = args;
        r = runProgram(crosscheck, "", options);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err,
                  "korvel-crosscheck: unexpected argument '" + args.back() + "'; try 'korvel-crosscheck --help'\n");
    }
}

// The progress line, driven in-process: each update goes back to the start
// of the line and erases its rest, and the last one leaves the line empty.
TEST(CrosscheckProgress, UpdatesOneLineInPlace)
{
    // In process, so the inputs drawn depend on this process's own variables.
    unsetenv("KORVEL_THREADS");
    unsetenv("KORVEL_SWEEP_KERNEL");
    std::vector<std::string> args = {"--count", "40", "--max-n", "400", "--jobs", "2"};
    for (int q = 0; q < PROGRAM_COUNT; ++q) {
        args.push_back("--" + shortName(q));
        args.push_back(programs[q]);
    }
    std::ostringstream out, err;
    EXPECT_EQ(crosscheckMain(args, "", out, err, true), 0);
    EXPECT_EQ(out.str(), agreedLine(1, 40, 400));
    const std::string shown = err.str();
    EXPECT_EQ(shown.rfind("\rkorvel-crosscheck: 0/40 inputs, ", 0), 0u) << shown;
    EXPECT_EQ(shown.find('\n'), std::string::npos) << shown;
    EXPECT_NE(shown.find("/s, 0:0"), std::string::npos) << shown;
    EXPECT_NE(shown.find(" elapsed, largest N "), std::string::npos) << shown;
    EXPECT_EQ(shown.substr(shown.size() - 4), "\r\033[K") << shown;

    std::ostringstream quietOut, quietErr;
    EXPECT_EQ(crosscheckMain(args, "", quietOut, quietErr, false), 0);
    EXPECT_EQ(quietErr.str(), "");
}

} // namespace
