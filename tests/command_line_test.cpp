// The edges every program shares: its arguments, its environment, and
// standard input and output that cannot be used.
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "korvel/version.h"
#include "sweep/strip_sweep.h"
#include "tests/fixtures.h"
#include "tests/run_program.h"

namespace {

struct Program {
    const char* name;
    std::string path;
    const char* range; // how the usage states the admitted N
    bool sweeps;       // reads KORVEL_SWEEP_KERNEL
};

const Program programs[] = {
    {"korvel-colsplit", KORVEL_COLSPLIT, "1 .. 65534", true},
    {"korvel-rowsplit", KORVEL_ROWSPLIT, "1 .. 10000", true},
    {"korvel-dummy", KORVEL_DUMMY, "1 .. 10001", false},
    {"korvel-slow", KORVEL_SLOW, "1 .. 1000", false},
};

bool contains(const std::string& text, const std::string& piece)
{
    return text.find(piece) != std::string::npos;
}

// Leaves the other options at their defaults, so a caller can still set stdinPath or stdoutPath on
// the result.
RunOptions withArguments(std::vector<std::string> arguments)
{
    RunOptions options;
    options.arguments = std::move(arguments);
    return options;
}

// Runs the program through the shell with a descriptor closed, which the
// runner itself cannot arrange.
ProgramRun runWithClosed(const Program& program, const char* redirection, const std::string& input)
{
    return runProgram("/bin/sh", input, withArguments({"-c", std::string("exec \"$0\" ") + redirection, program.path}));
}

// The shape man page generators read: the usage line, a blank line, the
// description, then sections headed by a line ending in a colon.
TEST(CommandLine, HelpDescribesTheProgramWithoutReadingInput)
{
    for (const Program& program : programs) {
        for (const char* help : {"--help", "-h"}) {
            SCOPED_TRACE(std::string(program.name) + " " + help);
            const ProgramRun run = runProgram(program.path, "3 1 4\n", withArguments({help}));
            EXPECT_TRUE(run.exited);
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(run.err, "");
            EXPECT_EQ(run.out.rfind(std::string("Usage: ") + program.name + " [OPTION]...\n\nReads three integers", 0),
                      0u)
                << run.out;
            EXPECT_TRUE(contains(run.out, "\nOptions:\n  -h, --help ")) << run.out;
            EXPECT_TRUE(contains(run.out, "\n      --version ")) << run.out;
            EXPECT_TRUE(contains(run.out, "\n\nEnvironment:\n  ")) << run.out;
            EXPECT_TRUE(contains(run.out, "\n\nExit status:\n  0  ")) << run.out;
            EXPECT_TRUE(contains(run.out, "N B P from standard input")) << run.out;
            EXPECT_TRUE(contains(run.out, program.range)) << run.out;
            EXPECT_TRUE(contains(run.out, "Ties")) << run.out;
            EXPECT_TRUE(contains(run.out, "flushed") || contains(run.out, "buffered")) << run.out;
            EXPECT_TRUE(contains(run.out, "Exit status:")) << run.out;
            EXPECT_EQ(contains(run.out, "KORVEL_SWEEP_KERNEL"), program.sweeps) << run.out;
            EXPECT_EQ(contains(run.out, "KORVEL_THREADS"), program.sweeps) << run.out;
            EXPECT_EQ(contains(run.out, "\n      --list-kernels  print the sweep kernels "), program.sweeps) << run.out;
            EXPECT_EQ(contains(run.out, "\n  2  an argument other than -h, --help, --version or --list-kernels;"),
                      program.sweeps)
                << run.out;
            // The input was not answered.
            EXPECT_FALSE(contains(run.out, "\n1 1\n")) << run.out;
            EXPECT_EQ(run.out.back(), '\n');
            EXPECT_EQ(run.out, runProgram(program.path, "", withArguments({"--help"})).out) << "-h and --help differ";
        }
    }
}

// The commands of a usage's "Examples:" part: the lines its two-blank indent
// starts, apart from the descriptions' deeper one.
std::vector<std::string> exampleCommands(const std::string& usage)
{
    std::vector<std::string> commands;
    const std::size_t start = usage.find("\nExamples:\n");
    if (start == std::string::npos) {
        return commands;
    }
    std::istringstream lines(usage.substr(start + 11));
    for (std::string line; std::getline(lines, line);) {
        if (line.size() > 2 && line.compare(0, 2, "  ") == 0 && line[2] != ' ') {
            commands.push_back(line.substr(2));
        }
    }
    return commands;
}

// Every example of every usage, korvel-crosscheck's too, runs as written in
// a shell with the programs on the PATH, and an answer it writes is the
// program's answer to that input, whatever KORVEL_ variables the example
// sets. korvel-crosscheck's examples that need a program or an answer file
// of the reader's own are left out.
TEST(CommandLine, TheUsagesExamplesRunAsWritten)
{
    struct Usage {
        const char* name;
        std::string path;
    };
    std::vector<Usage> usages;
    for (const Program& program : programs) {
        usages.push_back({program.name, program.path});
    }
    usages.push_back({"korvel-crosscheck", KORVEL_CROSSCHECK});
    std::string searchPath;
    for (const Usage& usage : usages) {
        searchPath += std::filesystem::path(usage.path).parent_path().string() + ":";
    }
    searchPath += "/usr/bin:/bin";
    const std::string dir = makeScratch(KORVEL_TEST_SCRATCH);
    for (const Usage& usage : usages) {
        const std::string help = runProgram(usage.path, "", withArguments({"--help"})).out;
        const std::vector<std::string> commands = exampleCommands(help);
        EXPECT_GE(commands.size(), 2u) << usage.name << " has too few examples:\n" << help;
        for (const std::string& command : commands) {
            if (contains(command, "./") || contains(command, "input.txt")) {
                continue;
            }
            SCOPED_TRACE(command);
            EXPECT_TRUE(contains(command, usage.name));
            std::filesystem::remove(dir + "/path.txt");
            RunOptions options;
            options.arguments = {"-c", "cd '" + dir + "' && " + command};
            options.environment = {"PATH=" + searchPath, "KORVEL_THREADS", "KORVEL_SWEEP_KERNEL"};
            const ProgramRun run = runProgram("/bin/sh", "", options);
            EXPECT_TRUE(run.exited);
            ASSERT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.err, "");
            const std::size_t open = command.find("echo \"");
            if (open == std::string::npos) {
                EXPECT_NE(run.out, "");
                continue;
            }
            const std::string input = command.substr(open + 6, command.find('"', open + 6) - open - 6);
            RunOptions plain;
            plain.environment = {"KORVEL_THREADS", "KORVEL_SWEEP_KERNEL"};
            const ProgramRun expected = runProgram(usage.path, input + "\n", plain);
            ASSERT_EQ(expected.status, 0) << input;
            if (contains(command, "> path.txt")) {
                EXPECT_EQ(run.out, "");
                std::ifstream file(dir + "/path.txt");
                const std::string written{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
                EXPECT_TRUE(written == expected.out) << "path.txt differs from the answer to " << input;
            } else {
                EXPECT_EQ(run.out, expected.out);
            }
        }
    }
    removeScratch(dir);
}

// The peak resident set of one run of the program on one thread, standard
// input from the file at inputPath and standard output thrown away, in KiB
// as the system accounts for the finished child; -1 unless it exited 0.
long peakResidentKiB(const std::string& path, const std::string& inputPath)
{
    const pid_t child = fork();
    if (child == 0) {
        const int in = open(inputPath.c_str(), O_RDONLY);
        const int out = open("/dev/null", O_WRONLY);
        if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0) {
            _exit(126);
        }
        unsetenv("KORVEL_THREADS");
        unsetenv("KORVEL_SWEEP_KERNEL");
        execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return -1;
    }
    return usage.ru_maxrss;
}

// Every usage states the memory a run takes by one measure, the peak
// resident set at the largest N the program serves, and a run at that N
// bears it out: within a tenth below and three tenths above, room for
// another C library or transparent huge pages, and never a figure of
// another measure or another build.
TEST(CommandLine, UsageStatesThePeakMemoryOfTheLargestGrid)
{
#ifdef KORVEL_SANITIZED
    GTEST_SKIP() << "a sanitizer's shadow memory is resident too";
#endif
    const std::regex figure("a peak resident set of about ([0-9]+(\\.[0-9]+)?) (KiB|MiB) at N = ([0-9]+)");
    const std::string dir = makeScratch(KORVEL_TEST_SCRATCH);
    for (const Program& program : programs) {
        SCOPED_TRACE(program.name);
        // The usage's lines joined, as a reader of the man page sees them.
        const std::string help =
            std::regex_replace(runProgram(program.path, "", withArguments({"--help"})).out, std::regex("\n +"), " ");
        std::smatch stated;
        ASSERT_TRUE(std::regex_search(help, stated, figure)) << help;
        const double statedKiB = std::stod(stated[1]) * (stated[3] == "MiB" ? 1024 : 1);
        const std::string largest = std::string(program.range).substr(std::string("1 .. ").size());
        EXPECT_EQ(stated[4], largest);
        const std::string input =
            writeFixture(dir, "input.txt", std::string(stated[4]) + " 2147483647 1000000007\n", 0644);
        const long peak = peakResidentKiB(program.path, input);
        ASSERT_GT(peak, 0);
        EXPECT_GE(static_cast<double>(peak), 0.9 * statedKiB) << peak << " KiB";
        EXPECT_LE(static_cast<double>(peak), 1.3 * statedKiB) << peak << " KiB";
    }
    removeScratch(dir);
}

TEST(CommandLine, VersionNamesTheProgramAndTheProjectVersion)
{
    for (const Program& program : programs) {
        const ProgramRun run = runProgram(program.path, "3 1 4\n", withArguments({"--version"}));
        EXPECT_TRUE(run.exited) << program.name;
        EXPECT_EQ(run.status, 0) << program.name;
        EXPECT_EQ(run.out, std::string(program.name) + " " + KORVEL_VERSION + "\n");
        EXPECT_EQ(run.err, "") << program.name;
    }
}

TEST(CommandLine, OtherArgumentsAreRefusedBeforeInputIsRead)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string refused; // the argument the diagnostic names
    };
    const Case cases[] = {
        {{"x"}, "x"},
        {{"-H"}, "-H"},
        {{"-hh"}, "-hh"},
        {{"-x"}, "-x"},
        {{"-"}, "-"},
        {{"--"}, "--"},
        {{""}, ""},
        {{"--help=1"}, "--help=1"},
        {{"--Help"}, "--Help"},
        {{"--versions"}, "--versions"},
        {{"3 1 4"}, "3 1 4"},
        // A bad argument is reported even next to --help or --version.
        {{"--help", "x"}, "x"},
        {{"x", "--help"}, "x"},
        {{"--version", "--bogus"}, "--bogus"},
        {{"-h", "-x"}, "-x"},
    };
    for (const Program& program : programs) {
        for (const auto& [arguments, bad] : cases) {
            SCOPED_TRACE(std::string(program.name) + " '" + bad + "'");
            // A directory as standard input shows that nothing was read.
            RunOptions options = withArguments(arguments);
            options.stdinPath = "/";
            const ProgramRun run = runProgram(program.path, "", options);
            EXPECT_TRUE(run.exited);
            EXPECT_EQ(run.status, 2);
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(run.err, std::string(program.name) + ": unexpected argument '" + bad + "'; try '" + program.name +
                                   " --help'\n");
        }
    }
}

TEST(CommandLine, HelpVersionAndKernelListReportAFailedWrite)
{
    for (const Program& program : programs) {
        std::vector<std::string> arguments = {"--help", "-h", "--version"};
        if (program.sweeps) {
            arguments.push_back("--list-kernels");
        }
        for (const std::string& argument : arguments) {
            SCOPED_TRACE(std::string(program.name) + " " + argument);
            RunOptions options = withArguments({argument});
            options.stdoutPath = "/dev/full";
            const ProgramRun full = runProgram(program.path, "", options);
            EXPECT_TRUE(full.exited);
            EXPECT_EQ(full.status, 1);
            EXPECT_EQ(full.err,
                      std::string(program.name) + ": writing standard output failed: No space left on device\n");

            const ProgramRun closed = runWithClosed(program, (argument + " >&-").c_str(), "");
            EXPECT_TRUE(closed.exited);
            EXPECT_EQ(closed.status, 1);
            EXPECT_EQ(closed.err,
                      std::string(program.name) + ": writing standard output failed: Bad file descriptor\n");
        }
    }
}

// The kernels KORVEL_SWEEP_KERNEL accepts on this machine, one a line, in
// the order of allSweepKernels.
std::string supportedKernelList()
{
    std::string list;
    for (SweepKernel kernel : allSweepKernels) {
        if (sweepKernelSupported(kernel)) {
            list += std::string(sweepKernelName(kernel)) + "\n";
        }
    }
    return list;
}

// The list is the machine's, not the environment's: it is written before the
// KORVEL_ variables are looked at, so that even a bad value leaves it whole,
// and before standard input (a directory here, which a read would report).
TEST(KernelList, NamesTheKernelsThatThisCpuRunsEachOneAccepted)
{
    const std::string expected = supportedKernelList();
    ASSERT_EQ(expected.rfind("plain\nportable\n", 0), 0u) << expected;
    const std::vector<std::string> environments[] = {
        {}, {"KORVEL_SWEEP_KERNEL=plain"}, {"KORVEL_SWEEP_KERNEL=bogus"}, {"KORVEL_THREADS=0"}, {"KORVEL_THREADS=all"},
    };
    for (const Program& program : programs) {
        if (!program.sweeps) {
            continue;
        }
        for (const std::vector<std::string>& environment : environments) {
            SCOPED_TRACE(std::string(program.name) + (environment.empty() ? "" : " " + environment[0]));
            RunOptions options = withArguments({"--list-kernels"});
            options.environment = environment;
            options.stdinPath = "/";
            const ProgramRun run = runProgram(program.path, "", options);
            EXPECT_TRUE(run.exited);
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(run.err, "");
            EXPECT_EQ(run.out, expected);
        }
        // Every name listed is one that the variable then selects, for the
        // answer of the kernel chosen at start-up.
        const char* const input = "700 2147483647 1000000007";
        RunOptions startUp;
        startUp.environment = {"KORVEL_SWEEP_KERNEL"};
        const ProgramRun unset = runProgram(program.path, input, startUp);
        ASSERT_EQ(unset.status, 0) << unset.err;
        const std::string listed = runProgram(program.path, "", withArguments({"--list-kernels"})).out;
        for (std::size_t start = 0, end; (end = listed.find('\n', start)) != std::string::npos; start = end + 1) {
            const std::string name = listed.substr(start, end - start);
            SCOPED_TRACE(std::string(program.name) + " KORVEL_SWEEP_KERNEL=" + name);
            RunOptions options;
            options.environment = {"KORVEL_SWEEP_KERNEL=" + name};
            const ProgramRun run = runProgram(program.path, input, options);
            EXPECT_TRUE(run.exited);
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(run.err, "");
            EXPECT_TRUE(run.out == unset.out);
        }
    }
}

// --list-kernels among other arguments, in the programs with kernels and in
// those without, which refuse it as any other argument.
TEST(KernelList, AmongOtherArgumentsOnlyTheProgramsWithKernelsTakeIt)
{
    enum Outcome { kernelList, usage, version, refused };
    struct Reply {
        Outcome outcome;
        std::string refused = ""; // the argument the diagnostic names
    };
    struct Case {
        std::vector<std::string> arguments;
        Reply withKernels;
        Reply without;
    };
    const Case cases[] = {
        {{"--list-kernels"}, {kernelList}, {refused, "--list-kernels"}},
        {{"--list-kernels", "--list-kernels"}, {kernelList}, {refused, "--list-kernels"}},
        // The first of the known arguments says what is printed.
        {{"--list-kernels", "--help"}, {kernelList}, {refused, "--list-kernels"}},
        {{"--help", "--list-kernels"}, {usage}, {refused, "--list-kernels"}},
        {{"--version", "--list-kernels"}, {version}, {refused, "--list-kernels"}},
        {{"--list-kernels", "x"}, {refused, "x"}, {refused, "--list-kernels"}},
        {{"x", "--list-kernels"}, {refused, "x"}, {refused, "x"}},
        {{"--list-kernel"}, {refused, "--list-kernel"}, {refused, "--list-kernel"}},
        {{"--list-kernels=all"}, {refused, "--list-kernels=all"}, {refused, "--list-kernels=all"}},
        {{"-list-kernels"}, {refused, "-list-kernels"}, {refused, "-list-kernels"}},
        {{"--List-Kernels"}, {refused, "--List-Kernels"}, {refused, "--List-Kernels"}},
    };
    for (const Program& program : programs) {
        for (const Case& c : cases) {
            const Reply& reply = program.sweeps ? c.withKernels : c.without;
            std::string shown;
            for (const std::string& argument : c.arguments) {
                shown += " " + argument;
            }
            SCOPED_TRACE(program.name + shown);
            RunOptions options = withArguments(c.arguments);
            options.stdinPath = "/";
            const ProgramRun run = runProgram(program.path, "", options);
            EXPECT_TRUE(run.exited);
            if (reply.outcome == refused) {
                EXPECT_EQ(run.status, 2);
                EXPECT_EQ(run.out, "");
                EXPECT_EQ(run.err, std::string(program.name) + ": unexpected argument '" + reply.refused + "'; try '" +
                                       program.name + " --help'\n");
                continue;
            }
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(run.err, "");
            if (reply.outcome == kernelList) {
                EXPECT_EQ(run.out, supportedKernelList());
            } else if (reply.outcome == usage) {
                EXPECT_EQ(run.out.rfind(std::string("Usage: ") + program.name + " ", 0), 0u) << run.out;
            } else {
                EXPECT_EQ(run.out, std::string(program.name) + " " + KORVEL_VERSION + "\n");
            }
        }
    }
}

TEST(StandardInput, UnreadableInputIsAReadErrorWithItsReason)
{
    for (const Program& program : programs) {
        SCOPED_TRACE(program.name);
        RunOptions options;
        // A directory can be opened for reading, but read then fails with EISDIR. That makes the
        // failure appear at the first read, not at startup; the closed descriptor below gives
        // EBADF instead.
        options.stdinPath = "/";
        const ProgramRun directory = runProgram(program.path, "", options);
        EXPECT_TRUE(directory.exited);
        EXPECT_EQ(directory.status, 1);
        EXPECT_EQ(directory.out, "");
        EXPECT_EQ(directory.err, std::string(program.name) + ": reading standard input failed: Is a directory\n");

        const ProgramRun closed = runWithClosed(program, "<&-", "");
        EXPECT_TRUE(closed.exited);
        EXPECT_EQ(closed.status, 1);
        EXPECT_EQ(closed.out, "");
        EXPECT_EQ(closed.err, std::string(program.name) + ": reading standard input failed: Bad file descriptor\n");
    }
}

TEST(StandardOutput, AFailedWriteGivesItsReason)
{
    for (const Program& program : programs) {
        // The large input writes more than one buffer before the end.
        for (const char* input : {"1 1 1000", "3 1 4", "900 7 1000"}) {
            SCOPED_TRACE(std::string(program.name) + " " + input);
            RunOptions options;
            options.stdoutPath = "/dev/full";
            const ProgramRun full = runProgram(program.path, input, options);
            EXPECT_TRUE(full.exited);
            EXPECT_EQ(full.status, 1);
            EXPECT_EQ(full.err,
                      std::string(program.name) + ": writing standard output failed: No space left on device\n");

            const ProgramRun closed = runWithClosed(program, ">&-", input);
            EXPECT_TRUE(closed.exited);
            EXPECT_EQ(closed.status, 1);
            EXPECT_EQ(closed.err,
                      std::string(program.name) + ": writing standard output failed: Bad file descriptor\n");
        }
    }
}

// Sizes on and next to powers of two (64, 513), a single cell, the largest int as B, and negative
// B and P. Keep N at 1000 or below, since korvel-slow runs these too.
const char* const kernelInputs[] = {"1 1 1000", "3 1 4", "700 2147483647 1000000007", "513 -12345 -7", "64 5 3"};

// The results come back in the order of kernelInputs; the caller relies on that to pair the runs
// of two settings by index.
std::vector<ProgramRun> runInputs(const Program& program, const std::string& kernelSetting)
{
    RunOptions options;
    options.environment = {kernelSetting};
    std::vector<ProgramRun> runs;
    for (const char* input : kernelInputs) {
        runs.push_back(runProgram(program.path, input, options));
    }
    return runs;
}

TEST(SweepKernelChoice, EverySupportedKernelGivesTheSameBytes)
{
    for (const Program& program : programs) {
        // The baseline passes the bare variable name without "=", unlike the empty value tried
        // below, which must lead to the same answers.
        const std::vector<ProgramRun> unset = runInputs(program, "KORVEL_SWEEP_KERNEL");
        for (const ProgramRun& run : unset) {
            // A fatal assertion, because the comparisons below would mean nothing against a
            // baseline that failed.
            ASSERT_EQ(run.status, 0) << program.name << ": " << run.err;
        }
        std::vector<std::string> names = {"auto", ""};
        for (SweepKernel kernel : allSweepKernels) {
            // A sweeping program gets just the kernels this machine supports, as it refuses the
            // rest. The other programs get all the names, supported or not.
            if (sweepKernelSupported(kernel) || !program.sweeps) {
                names.push_back(sweepKernelName(kernel));
            }
        }
        // Programs that do not sweep do not look at the variable at all.
        if (!program.sweeps) {
            names.push_back("no-such-kernel");
        }
        for (const std::string& name : names) {
            const std::vector<ProgramRun> runs = runInputs(program, "KORVEL_SWEEP_KERNEL=" + name);
            for (std::size_t k = 0; k < runs.size(); ++k) {
                SCOPED_TRACE(std::string(program.name) + " KORVEL_SWEEP_KERNEL='" + name + "' " + kernelInputs[k]);
                EXPECT_EQ(runs[k].status, 0);
                EXPECT_EQ(runs[k].err, "");
                // Compared as a boolean so that a mismatch does not make GoogleTest print and diff
                // two answers of up to 1400 lines.
                EXPECT_TRUE(runs[k].out == unset[k].out);
            }
        }
    }
}

// Every refusal of a KORVEL_ variable, word for word: an unknown kernel, one
// this CPU cannot run, and a count that is not one, each on one line with
// unprintable bytes as '?' and cut after 40 bytes, before any input is read
// (standard input is a directory, which a read would report).
TEST(Environment, ARefusedValueIsShownOnOneLine)
{
    const std::string kernelWhy = "is not a sweep kernel; use auto, plain, portable, avx2, avx512 or avx512ifma";
    const std::string threadsWhy = "is not admitted: it must be a positive integer (at most 2147483647) or 'all'";
    std::string supported = "auto";
    for (SweepKernel kernel : allSweepKernels) {
        if (sweepKernelSupported(kernel)) {
            supported += std::string(", ") + sweepKernelName(kernel);
        }
    }
    const std::string forty(40, '7');
    struct Case {
        std::string variable;
        std::string value;
        std::string shown;
        std::string why;
    };
    std::vector<Case> cases;
    for (const char* name : {"avx9", "AVX2", "Plain", " plain", "plain ", "sse", "auto2", "0"}) {
        cases.push_back({"KORVEL_SWEEP_KERNEL", name, name, kernelWhy});
    }
    for (SweepKernel kernel : allSweepKernels) {
        if (!sweepKernelSupported(kernel)) {
            cases.push_back({"KORVEL_SWEEP_KERNEL", sweepKernelName(kernel), sweepKernelName(kernel),
                             "is not supported here; supported: " + supported});
        }
    }
    cases.insert(cases.end(),
                 {
                     {"KORVEL_SWEEP_KERNEL", "a\nb", "a?b", kernelWhy},
                     {"KORVEL_THREADS", "a\nb", "a?b", threadsWhy},
                     {"KORVEL_SWEEP_KERNEL", "\x1b[2J", "?[2J", kernelWhy},
                     {"KORVEL_THREADS", "\x1b[2J", "?[2J", threadsWhy},
                     {"KORVEL_SWEEP_KERNEL", "avx2\t", "avx2?", kernelWhy},
                     {"KORVEL_THREADS", "2\r", "2?", threadsWhy},
                     {"KORVEL_SWEEP_KERNEL", forty, forty, kernelWhy},
                     {"KORVEL_SWEEP_KERNEL", forty + "x", forty + "...", kernelWhy},
                     {"KORVEL_THREADS", forty + "7", forty + "...", threadsWhy},
                     {"KORVEL_SWEEP_KERNEL", std::string(5000, 'x'), std::string(40, 'x') + "...", kernelWhy},
                     {"KORVEL_THREADS", std::string(5000, 'x'), std::string(40, 'x') + "...", threadsWhy},
                 });
    for (const Program& program : programs) {
        if (!program.sweeps) {
            continue;
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(program.name) + " " + c.variable + " = '" + c.shown + "'");
            RunOptions options;
            options.environment = {c.variable + "=" + c.value};
            options.stdinPath = "/";
            const ProgramRun run = runProgram(program.path, "", options);
            EXPECT_TRUE(run.exited);
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(run.err, std::string(program.name) + ": " + c.variable + " = '" + c.shown + "' " + c.why + "\n");
        }
    }
}

} // namespace
