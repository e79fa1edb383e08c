// The four programs against each other on seeded inputs, the checks that
// korvel-crosscheck makes, and the command itself.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "crosscheck/command.h"
#include "crosscheck/inputs.h"
#include "crosscheck/programs.h"
#include "crosscheck/report.h"
#include "crosscheck/verdict.h"
#include "tests/crosscheck_fixture.h"
#include "tests/fixtures.h"
#include "tests/path_check.h"

namespace {

std::vector<std::string> programOptions()
{
    return {"--colsplit", programs[COLSPLIT], "--rowsplit", programs[ROWSPLIT],
            "--dummy",    programs[DUMMY],    "--slow",     programs[SLOW]};
}

std::string echoLine(const Task& t)
{
    std::string input = taskInput(t);
    input.pop_back();
    return "echo \"" + input + "\" | <program>";
}

// Asserts, with the suite's own checker rather than the library's, what the
// four programs must do on a task they all serve. Returns false after the
// first fault so that a caller can stop at the input that shows it.
bool expectAgreement(const Task& t)
{
    const ProgramRuns runs = runPrograms(programs, t, 60);
    const bool before = ::testing::Test::HasFailure();
    SCOPED_TRACE("reproduce with: " + echoLine(t));
    std::array<PathSum, PROGRAM_COUNT> sums{};
    for (int q = 0; q < PROGRAM_COUNT; ++q) {
        SCOPED_TRACE(programNames[q]);
        EXPECT_TRUE(runs[q].exited) << "signal " << runs[q].signal;
        EXPECT_EQ(runs[q].status, 0);
        EXPECT_EQ(runs[q].err, "");
        EXPECT_EQ(checkAnswer(runs[q].out, t.n, t.b, t.p, &sums[q]), "");
    }
    for (int q = 1; q < PROGRAM_COUNT; ++q) {
        EXPECT_EQ(sums[q], sums[COLSPLIT]) << programNames[q] << " against korvel-colsplit";
    }
    EXPECT_TRUE(runs[COLSPLIT].out == runs[DUMMY].out)
        << "korvel-colsplit against korvel-dummy: " << firstDifference(runs[COLSPLIT].out, runs[DUMMY].out);
    EXPECT_TRUE(runs[ROWSPLIT].out == runs[SLOW].out)
        << "korvel-rowsplit against korvel-slow: " << firstDifference(runs[ROWSPLIT].out, runs[SLOW].out);
    // The command's verdict must match the one above.
    EXPECT_EQ(findDisagreement(t, runs), "");
    if (!before && ::testing::Test::HasFailure()) {
        ADD_FAILURE() << describeRuns(t, programs, runs);
        return false;
    }
    return true;
}

constexpr std::uint64_t SEED = 1;
constexpr std::uint64_t COUNT = 300;
constexpr int MAX_N = 1000;
constexpr int SHARDS = 6;

const std::vector<Task>& seededTasks()
{
    static const std::vector<Task> tasks = generateTasks(SEED, COUNT, MAX_N);
    return tasks;
}

// The seeded inputs are split into shards so that CTest can run them side
// by side; every shard stops at its first disagreeing input.
class SeededInputs : public ::testing::TestWithParam<int> {};

TEST_P(SeededInputs, AllFourProgramsAgree)
{
    const std::vector<Task>& tasks = seededTasks();
    const std::size_t per = (tasks.size() + SHARDS - 1) / SHARDS;
    const std::size_t from = per * static_cast<std::size_t>(GetParam());
    const std::size_t to = std::min(tasks.size(), from + per);
    for (std::size_t k = from; k < to; ++k) {
        SCOPED_TRACE("input " + std::to_string(k + 1) + " of seed " + std::to_string(SEED));
        if (!expectAgreement(tasks[k])) {
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Seed1, SeededInputs, ::testing::Range(0, SHARDS));

// Hand-picked corners the random inputs may miss: the smallest sides, and
// the largest side every program serves with ties everywhere.
TEST(ProgramsAgree, OnCornerInputs)
{
    const Task corners[] = {
        {1, INT_MIN, INT_MIN}, {1, INT_MAX, 1}, {2, 0, 7}, {2, -1, -2}, {3, 1, 4}, {1000, INT_MIN, 3},
    };
    for (const Task& t : corners) {
        if (!expectAgreement(t)) {
            break;
        }
    }
}

TEST(SeededInputs, CoverTheCornersOfEachParameter)
{
    const std::vector<Task>& tasks = seededTasks();
    ASSERT_EQ(tasks.size(), COUNT);
    std::set<int> ns, bs, ps;
    for (const Task& t : tasks) {
        EXPECT_GE(t.n, 1);
        EXPECT_LE(t.n, MAX_N);
        EXPECT_NE(t.p, 0);
        ns.insert(t.n);
        bs.insert(t.b);
        ps.insert(t.p);
    }
    for (int b : {0, 1, -1, INT_MIN, INT_MAX}) {
        EXPECT_TRUE(bs.count(b)) << "B = " << b;
    }
    for (int p : {1, -1, 2, -2, 3, 4, 5, 7, INT_MIN, INT_MAX}) {
        EXPECT_TRUE(ps.count(p)) << "P = " << p;
    }
    EXPECT_TRUE(ns.count(1));
    EXPECT_TRUE(ns.count(2));
    auto count = [&](auto pred) { return std::count_if(tasks.begin(), tasks.end(), pred); };
    EXPECT_GE(count([](const Task& t) { return t.n > 200; }), 3);
    EXPECT_GE(count([](const Task& t) { return t.n > 100 && t.n <= 200; }), 50);
    EXPECT_GE(count([](const Task& t) { return t.b > 1000000 || t.b < -1000000; }), 50);
    EXPECT_GE(count([](const Task& t) { return t.p < -1000000; }), 20);
    EXPECT_GE(count([](const Task& t) { return t.p > 1000000; }), 20);
    EXPECT_GE(count([](const Task& t) { return t.p >= -7 && t.p <= 7; }), 100);
    // Moduli up to a few thousand, where a cell's XOR often is a multiple.
    EXPECT_GE(count([](const Task& t) { return (t.p > 31 && t.p <= 4096) || (t.p < -31 && t.p >= -4096); }), 10);
}

TEST(SeededInputs, DependOnlyOnTheSeed)
{
    auto same = [](const std::vector<Task>& x, const std::vector<Task>& y) {
        return std::equal(x.begin(), x.end(), y.begin(), y.end(),
                          [](const Task& a, const Task& b) { return a.n == b.n && a.b == b.b && a.p == b.p; });
    };
    // The first inputs of seed 1, as every machine must draw them.
    const std::vector<Task> seed1 = {
        {63, 90298373, INT_MIN},     {5, -1847492429, 1},  {164, -263, -2},      {124, 1228540242, 7},
        {68, INT_MIN, 11},           {1, -901060384, 4},   {29, -1730911548, 2}, {30, -492613178, 1},
        {158, -4637249, -299195350}, {123, 2123050790, 3}, {15, -910, 7},        {58, 2611147, 16},
    };

    EXPECT_TRUE(same(generateTasks(1, seed1.size(), 1000), seed1));
    // None of the first four is a large side, so M = 10000 draws them alike.
    EXPECT_TRUE(same(generateTasks(1, 4, 10000), std::vector<Task>(seed1.begin(), seed1.begin() + 4)));
    EXPECT_FALSE(same(generateTasks(42, 100, 1000), generateTasks(43, 100, 1000)));
    // A longer list starts with the shorter one.
    const std::vector<Task> longer = generateTasks(42, 150, 1000);
    EXPECT_TRUE(same(generateTasks(42, 100, 1000), std::vector<Task>(longer.begin(), longer.begin() + 100)));
    // Under KORVEL_ variables one input in eight or so is a large grid that
    // every program but korvel-slow serves, and as many again one that only
    // korvel-colsplit serves, past M; the others are drawn as before.
    const std::vector<Task> large = generateTasks(1, 300, 1000, true);
    const auto served = [](const Task& t) { return t.n >= LARGE_FROM && t.n <= MAX_DRAWN_N; };
    const auto beyond = [](const Task& t) { return t.n > MAX_DRAWN_N && t.n <= LARGEST_DRAWN_N; };
    for (const auto& kind : {std::function<bool(const Task&)>(served), std::function<bool(const Task&)>(beyond)}) {
        const auto count = std::count_if(large.begin(), large.end(), kind);
        EXPECT_GE(count, 20);
        EXPECT_LE(count, 60);
    }
    EXPECT_TRUE(
        std::all_of(large.begin(), large.end(), [&](const Task& t) { return t.n <= 1000 || served(t) || beyond(t); }));
    for (int maxN : {1, 5, 200, 201, 10000}) {
        for (const Task& t : generateTasks(9, 2000, maxN)) {
            ASSERT_GE(t.n, 1) << maxN;
            ASSERT_LE(t.n, maxN) << maxN;
            ASSERT_NE(t.p, 0);
        }
    }
}

// Every kind of fault korvel-crosscheck must report, made by altering real
// runs on an input where the two tie rules pick different paths.
TEST(Crosscheck, ReportsEveryKindOfFault)
{
    const Task task{3, 1, 4}; // weights 3 2 1 / 0 1 2 / 1 0 3, best sum 11
    const ProgramRuns real = runPrograms(programs, task, 60);
    ASSERT_EQ(findDisagreement(task, real), "");
    ASSERT_NE(real[COLSPLIT].out, real[ROWSPLIT].out);

    struct Fault {
        const char* what;
        int program;
        ProgramRun run;
        const char* report; // a piece the report must contain
    };
    auto answer = [](const char* out) { return ProgramRun{out, "", true, 0, 0}; };
    const Fault faults[] = {
        {"the other pair's path", COLSPLIT, real[ROWSPLIT], "korvel-colsplit and korvel-dummy print different paths"},
        {"the other pair's path", SLOW, real[DUMMY], "korvel-rowsplit and korvel-slow print different paths"},
        {"a sum line that is not the path's", DUMMY, answer("12\n1 1\n1 2\n1 3\n2 3\n3 3\n"),
         "korvel-dummy: the path's weights add up to 11, its sum line says 12"},
        {"a diagonal step", ROWSPLIT, answer("11\n1 1\n2 2\n2 3\n3 3\n3 3\n"), "not a single down or right step"},
        {"a path that does not start at (1, 1)", ROWSPLIT, answer("10\n1 2\n2 2\n2 3\n3 3\n"), "start at (1, 1)"},
        {"a path cut short", SLOW, answer("8\n1 1\n1 2\n2 2\n2 3\n"), "expected 5 cell lines, got 4"},
        {"a cell outside the grid", SLOW, answer("11\n1 1\n1 2\n2 2\n2 3\n3 4\n"), "outside the grid"},
        {"a leading zero", COLSPLIT, answer("11\n1 1\n1 2\n1 03\n2 3\n3 3\n"), "malformed line 4"},
        {"no newline at the end", COLSPLIT, answer("11\n1 1\n1 2\n1 3\n2 3\n3 3"), "malformed line 6"},
        {"an empty answer", DUMMY, answer(""), "no sum line"},
        {"a report on standard error", SLOW, ProgramRun{real[SLOW].out, "==1==ERROR: AddressSanitizer\n", true, 0, 0},
         "korvel-slow: wrote to standard error"},
        {"a failure status", ROWSPLIT, ProgramRun{real[ROWSPLIT].out, "", true, 1, 0},
         "korvel-rowsplit: exit status 1"},
        {"a crash", DUMMY, ProgramRun{"", "", false, -1, 6}, "korvel-dummy: killed by signal 6"},
    };
    for (const Fault& f : faults) {
        ProgramRuns runs = real;
        runs[f.program] = f.run;
        const std::string report = findDisagreement(task, runs);
        EXPECT_NE(report.find(f.report), std::string::npos) << f.what << " gave: " << report;
    }

    // A worse path, printed consistently by one pair, is valid on its own and
    // only the sums give it away.
    ProgramRuns runs = real;
    runs[ROWSPLIT].out = runs[SLOW].out = "7\n1 1\n2 1\n3 1\n3 2\n3 3\n";
    EXPECT_EQ(findDisagreement(task, runs), "best sums differ: korvel-colsplit prints 11, korvel-rowsplit prints 7");
}

TEST(Crosscheck, HoldsKorvelSlowToItsSilenceAboveItsCapacity)
{
    const Task task{1001, 7, 5};
    const ProgramRuns real = runPrograms(programs, task, 60);
    EXPECT_EQ(findDisagreement(task, real), "");
    EXPECT_EQ(real[SLOW].out, "");

    ProgramRuns runs = real;
    runs[SLOW].out = "0\n";
    EXPECT_NE(findDisagreement(task, runs).find("korvel-slow: wrote output for an N outside 1..1000"),
              std::string::npos);
    runs[SLOW] = ProgramRun{"", "", true, 1, 0};
    EXPECT_NE(findDisagreement(task, runs).find("korvel-slow: exit status 1"), std::string::npos);
}

TEST(Crosscheck, ReportCutsLongOutputsDown)
{
    const Task task{400, 3, 5};
    ProgramRuns runs = runPrograms(programs, task, 60);
    const std::string report = describeRuns(task, programs, runs);
    EXPECT_NE(report.find("echo \"400 3 5\" | '" + programs[COLSPLIT] + "'\n"), std::string::npos) << report;
    EXPECT_NE(report.find("echo \"400 3 5\" | '" + programs[SLOW] + "'\n"), std::string::npos) << report;
    EXPECT_NE(report.find("korvel-dummy: exit status 0, 800 lines on standard output:"), std::string::npos);
    EXPECT_NE(report.find("(789 lines omitted)"), std::string::npos) << report;
    EXPECT_NE(report.find("    | 400 400\n"), std::string::npos);
    EXPECT_LT(report.size(), 2000u);
}

// ---- the command ------------------------------------------------------

ProgramRun runCrosscheck(const std::vector<std::string>& args, const std::string& path = crosscheck)
{
    RunOptions options;
    options.arguments = args;
    // The inputs drawn depend on these; the tests set them where they mean to.
    options.environment = {"KORVEL_THREADS", "KORVEL_SWEEP_KERNEL"};
    return runProgram(path, "", options);
}

TEST(CrosscheckCommand, CountsTheInputsThatAgreed)
{
    std::vector<std::string> args = programOptions();
    args.insert(args.end(), {"--seed", "7", "--count", "40", "--max-n", "60"});
    const ProgramRun run = runCrosscheck(args);
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, agreedLine(7, 40, 60));
    EXPECT_EQ(run.err, "");
}

// With korvel-rowsplit standing in for korvel-dummy the sums still agree but
// the tie rules do not; the report must name an input that shows it.
TEST(CrosscheckCommand, StopsAtTheFirstDisagreementWithAReproducingInput)
{
    std::vector<std::string> args = programOptions();
    args.insert(args.end(), {"--dummy=" + programs[ROWSPLIT], "--count", "300"});
    const ProgramRun run = runCrosscheck(args);
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.rfind("korvel-crosscheck: disagreement on input ", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("of 300 (seed 1, max-n 1000): korvel-colsplit and korvel-dummy print different paths"),
              std::string::npos)
        << run.out;

    const std::string marker = "  echo \"";
    const std::size_t at = run.out.find(marker);
    ASSERT_NE(at, std::string::npos) << run.out;
    const std::size_t end = run.out.find("\" | '" + programs[COLSPLIT] + "'\n", at);
    ASSERT_NE(end, std::string::npos) << run.out;
    const std::string input = run.out.substr(at + marker.size(), end - at - marker.size());
    const ProgramRun colsplit = runProgram(programs[COLSPLIT], input);
    const ProgramRun rowsplit = runProgram(programs[ROWSPLIT], input);
    EXPECT_EQ(colsplit.status, 0);
    EXPECT_EQ(rowsplit.status, 0);
    EXPECT_NE(colsplit.out, rowsplit.out) << input;
}

TEST(CrosscheckCommand, RefusesBadArguments)
{
    const std::vector<std::vector<std::string>> cases = {
        {"--count", "0"},
        {"--count", "x"},
        {"--count", "-3"},
        {"--count"},
        {"--seed", "-1"},
        {"--seed", "1e3"},
        {"--seed", "18446744073709551616"},
        {"--max-n", "0"},
        {"--max-n", "10001"},
        {"--max-n="},
        {"--frobnicate"},
        {"extra"},
        {"--bin", ""},
    };
    for (const std::vector<std::string>& args : cases) {
        const ProgramRun run = runCrosscheck(args);
        const std::string shown = args.front() + (args.size() > 1 ? " " + args[1] : "");
        EXPECT_TRUE(run.exited) << shown;
        EXPECT_EQ(run.status, 2) << shown;
        EXPECT_EQ(run.out, "") << shown;
        EXPECT_EQ(run.err.rfind("korvel-crosscheck: ", 0), 0u) << shown << " gave: " << run.err;
        // One line saying what is wrong and a pointer to --help, not the usage.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        const std::string pointer = "; try 'korvel-crosscheck --help'\n";
        ASSERT_GT(run.err.size(), pointer.size()) << run.err;
        EXPECT_EQ(run.err.substr(run.err.size() - pointer.size()), pointer) << run.err;
        EXPECT_EQ(run.err.find("Usage"), std::string::npos) << shown;
    }
}

TEST(CrosscheckCommand, HelpPrintsUsage)
{
    const ProgramRun run = runCrosscheck({"--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.rfind("Usage: korvel-crosscheck [OPTION]...\n\nRuns ", 0), 0u) << run.out;
    EXPECT_EQ(run.err, "");
    // The sections that help2man makes into a manual's, in this order.
    std::size_t at = 0;
    for (const char* section : {"\n\nOptions:\n", "\n\nEnvironment:\n", "\n\nExit status:\n"}) {
        const std::size_t next = run.out.find(section, at);
        ASSERT_NE(next, std::string::npos) << section << " in " << run.out;
        at = next;
    }
    // The timeout's value and the seed have letters of their own.
    EXPECT_NE(run.out.find("  --timeout SECONDS\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("  --seed S "), std::string::npos) << run.out;
    const ProgramRun shortForm = runCrosscheck({"-h"});
    EXPECT_EQ(shortForm.status, 0);
    EXPECT_EQ(shortForm.out, run.out);
}

// Installed, the four programs sit beside the command; the test builds such
// a folder, in the build tree, from links to the built programs and a copy
// of the command.
TEST(CrosscheckCommand, FindsTheProgramsBesideItselfOrInBin)
{
    namespace fs = std::filesystem;
    std::string pattern = (fs::path(KORVEL_TEST_SCRATCH) / "korvel-crosscheck-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    fs::copy_file(crosscheck, dir / "korvel-crosscheck");
    for (int q = 0; q < PROGRAM_COUNT; ++q) {
        fs::create_symlink(programs[q], dir / programNames[q]);
    }
    const std::string installed = (dir / "korvel-crosscheck").string();

    ProgramRun run = runCrosscheck({"--count", "8", "--max-n", "30"}, installed);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, agreedLine(1, 8, 30));

    run = runCrosscheck({"--count", "8", "--max-n", "30", "--bin", dir.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, agreedLine(1, 8, 30));

    fs::remove(dir / "korvel-slow");
    run = runCrosscheck({"--count", "8"}, installed);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("korvel-crosscheck: cannot run korvel-slow as " + (dir / "korvel-slow").string(), 0), 0u)
        << run.err;

    // An override takes the missing program's place.
    run = runCrosscheck({"--count", "8", "--max-n", "30", "--slow", programs[SLOW]}, installed);
    EXPECT_EQ(run.status, 0) << run.err;

    run = runCrosscheck({"--bin", (dir / "nowhere").string()});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("cannot run korvel-colsplit as "), std::string::npos) << run.err;

    fs::remove_all(dir);

    // In the build tree, with no option at all: the programs sit in the
    // command's sibling folders.
    run = runCrosscheck({"--count", "8", "--max-n", "30"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, agreedLine(1, 8, 30));
}

} // namespace
