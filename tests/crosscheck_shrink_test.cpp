// The smallest input a fault shows on, found before it is reported: stand-ins
// whose faults show only from some N on or for some P, so that the input the
// shrink must end on is known by construction, and the report of a
// candidate's fault, which shows the agreed answer once beside the
// candidate's around the line where the rule broke.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "crosscheck/answer.h"
#include "crosscheck/command.h"
#include "crosscheck/inputs.h"
#include "crosscheck/programs.h"
#include "crosscheck/shrink.h"
#include "crosscheck/verdict.h"
#include "tests/crosscheck_fixture.h"
#include "tests/fixtures.h"

namespace {

class Shrinking : public ScratchTest {
protected:
    // korvel-crosscheck with the real programs, one of them replaced when
    // replaced is not -1, and the extra arguments.
    static ProgramRun run(const std::vector<std::string>& extra, int replaced = -1, const std::string& path = "")
    {
        RunOptions options;
        for (int q = 0; q < PROGRAM_COUNT; ++q) {
            options.arguments.insert(options.arguments.end(),
                                     {"--" + shortName(q), q == replaced ? path : programs[q]});
        }
        options.arguments.insert(options.arguments.end(), extra.begin(), extra.end());
        // The inputs drawn depend on these.
        options.environment = {"KORVEL_THREADS", "KORVEL_SWEEP_KERNEL"};
        return runProgram(crosscheck, "", options);
    }

    // korvel-crosscheck on the first input of seed 568 under
    // KORVEL_THREADS=2, which is 4248 -1 -1, with korvel-rowsplit replaced.
    static ProgramRun runUnderThreads(const std::string& rowsplit)
    {
        RunOptions options;
        for (int q = 0; q < PROGRAM_COUNT; ++q) {
            options.arguments.insert(options.arguments.end(),
                                     {"--" + shortName(q), q == ROWSPLIT ? rowsplit : programs[q]});
        }
        options.arguments.insert(options.arguments.end(), {"--seed", "568", "--count", "1", "--max-n", "30"});
        options.environment = {"KORVEL_THREADS=2", "KORVEL_SWEEP_KERNEL"};
        return runProgram(crosscheck, "", options);
    }

    // A stand-in that prints korvel-rowsplit's answer, changed by the sed
    // script edit whenever the shell test when holds (on $n, $b, $p).
    std::string faulty(const std::string& name, const std::string& when, const std::string& edit,
                       const std::string& program = "")
    {
        const std::string run = program.empty() ? programs[ROWSPLIT] : program;
        return script(name, "read n b p\nout=$(echo \"$n $b $p\" | '" + run + "')\nif " + when +
                                "; then\n  printf '%s\\n' \"$out\" | sed \"" + edit +
                                "\"\nelse\n  printf '%s\\n' \"$out\"\nfi\n");
    }
};

// The text between the quotes after the first occurrence of what.
std::string quotedAfter(const std::string& text, const std::string& what)
{
    const std::size_t at = text.find(what);
    if (at == std::string::npos) {
        return "";
    }
    const std::size_t open = at + what.size();
    return text.substr(open, text.find('"', open) - open);
}

// Each stand-in's fault shows on the inputs of seed 1 and, by its making,
// on no input smaller than the one named. The shrink must end there, and the
// report starts with it and gives the input first found after it.
TEST_F(Shrinking, EndsOnTheSmallestInputTheFaultShowsOn)
{
    struct Case {
        const char* what;
        std::string when; // the shell test on $n $b $p
        std::string edit; // the sed script then
        const char* smallest;
        const char* rule; // of the fault on the smallest input
    };
    const Case cases[] = {
        // The last cell line wrong whenever N >= 9 and P is odd.
        {"the last cell from N = 9 on, for an odd P", "[ \"$n\" -ge 9 ] && [ $((p % 2)) -ne 0 ]",
         "\\$s/.*/$n $((n - 1))/", "9 0 1", "line 18: not a path: the path stays at (9, 8)"},
        // Every weight is 0 with B = 0, so a sum line of 1 is wrong there too.
        {"a sum line with a 1 put in front from N = 5 on", "[ \"$n\" -ge 5 ]", "1s/^/1/", "5 0 1",
         "line 1: weights do not add up: the path's weights add up to 0, the sum line says 10"},
        {"a skipped cell for a negative P from N = 3 on", "[ \"$n\" -ge 3 ] && [ \"$p\" -lt 0 ]", "3d", "3 0 -1",
         "line 3: not a path: the path skips from (1, 1) to "},
        // Below N = 9 it breaks another rule, which is another fault.
        {"another rule below N = 9", "true", "$(if [ \"$n\" -ge 9 ]; then echo '$d'; else echo '1s/^/+/'; fi)", "9 0 1",
         "line 18: not a path: the path ends after 16 cells, at (9, 8)"},
    };
    for (const Case& c : cases) {
        const std::string mine = faulty("mine", c.when, c.edit);
        const ProgramRun r = run({"--count", "20", "--max-n", "200", "--candidate", mine});
        EXPECT_EQ(r.status, 1) << c.what << ": " << r.out << r.err;
        const std::string first = r.out.substr(0, r.out.find('\n'));
        EXPECT_NE(first.find("): candidate 1 (" + mine + "): " + c.rule), std::string::npos) << c.what << ": " << r.out;
        const std::string from = quotedAfter(r.out, "\" from \"");
        EXPECT_EQ(quotedAfter(r.out, "\nshrunk to \""), c.smallest) << c.what << ": " << r.out;
        EXPECT_NE(r.out.find("  echo \"" + std::string(c.smallest) + "\" | '" + mine + "'  # candidate 1\n"),
                  std::string::npos)
            << c.what << ": " << r.out;
        // The input first found follows, for the candidate alone, and its
        // fault is the one the report without shrinking gives.
        EXPECT_NE(r.out.find(" as drawn:\n  echo \"" + from + "\" | '" + mine + "'  # candidate 1\nwhat each"),
                  std::string::npos)
            << c.what << ": " << r.out;
        const ProgramRun plain = run({"--count", "20", "--max-n", "200", "--candidate", mine, "--no-shrink"});
        const std::string plainFirst = plain.out.substr(0, plain.out.find('\n'));
        EXPECT_EQ(quotedAfter(plain.out, "  echo \""), from) << plain.out;
        EXPECT_EQ(plain.out.find("shrunk"), std::string::npos) << plain.out;
        EXPECT_NE(r.out.find("; on \"" + from + "\": " + plainFirst.substr(plainFirst.find("): ") + 3) + "\n"),
                  std::string::npos)
            << c.what << ": " << r.out << "\nwithout shrinking: " << plain.out;
    }
}

// A fault among the four shrinks too: korvel-rowsplit's tie rule in
// korvel-dummy's place shows on the smallest grid with a tie, and a
// korvel-slow whose sum line is wrong from N = 20 on is found there.
TEST_F(Shrinking, AFaultAmongTheFour)
{
    ProgramRun r = run({"--count", "20"}, DUMMY, programs[ROWSPLIT]);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(quotedAfter(r.out, "\nshrunk to \""), "2 0 1") << r.out;
    EXPECT_NE(r.out.find("): korvel-colsplit and korvel-dummy print different paths: first difference at line 3: "
                         "\"1 2\" against \"2 1\"\n"),
              std::string::npos)
        << r.out;
    // The three that print alike are shown once.
    EXPECT_NE(r.out.find("\n  korvel-rowsplit, korvel-dummy and korvel-slow: exit status 0, 4 lines on standard "
                         "output:\n    | 0\n    | 1 1\n    | 2 1\n    | 2 2\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\n  korvel-colsplit: exit status 0, 4 lines on standard output:\n"), std::string::npos);

    const std::string slow = faulty("slow", "[ \"$n\" -ge 20 ]", "1s/^/1/", programs[SLOW]);
    r = run({"--count", "20"}, SLOW, slow);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(quotedAfter(r.out, "\nshrunk to \""), "20 0 1") << r.out;
    EXPECT_NE(r.out.find("): korvel-slow: the path's weights add up to 0, its sum line says 10\n"), std::string::npos)
        << r.out;
}

// Under a KORVEL_ variable, korvel-rowsplit that breaks its ties otherwise
// only under it is held to its own run without it above N = 1000, where
// korvel-slow is silent: the fault of that kind shows from N = 1001 on
// (every weight is 0 with B = 0), while below, the same stand-in is
// another fault, a pair that differs.
TEST_F(Shrinking, UnderKorvelVariablesTheKindHoldsAboveKorvelSlowsCapacity)
{
    const std::string standIn = script("rowsplit", "if [ -n \"$KORVEL_THREADS\" ]; then\nexec '" + programs[DUMMY] +
                                                       "'\nelse\nexec '" + programs[ROWSPLIT] + "'\nfi\n");
    const ProgramRun r = runUnderThreads(standIn);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(quotedAfter(r.out, "\nshrunk to \""), "1001 0 1") << r.out.substr(0, 2000);
    EXPECT_EQ(quotedAfter(r.out, "\" from \""), "4248 -1 -1") << r.out.substr(0, 2000);
    EXPECT_EQ(r.out.rfind("korvel-crosscheck: disagreement on input 1 of 1 (seed 568, max-n 30): korvel-rowsplit with "
                          "KORVEL_THREADS=2 and without the KORVEL_ variables prints different answers: ",
                          0),
              0u)
        << r.out.substr(0, 2000);
    EXPECT_NE(r.out.find("  echo \"1001 0 1\" | env -u KORVEL_THREADS '" + standIn + "'  # as korvel-rowsplit\n"),
              std::string::npos)
        << r.out.substr(0, 2000);
    // The input first found, for korvel-rowsplit's two runs, which its fault names.
    EXPECT_NE(r.out.find(" as drawn:\n  echo \"4248 -1 -1\" | KORVEL_THREADS='2' '" + standIn +
                         "'  # as korvel-rowsplit\n  echo \"4248 -1 -1\" | env -u KORVEL_THREADS '" + standIn +
                         "'  # as korvel-rowsplit\nwhat each"),
              std::string::npos)
        << r.out.substr(0, 2000);
}

// A fault of korvel-rowsplit's run under a KORVEL_ variable names that run
// alone, so the input as drawn is reproduced for it and not for the run
// without the variables that was made beside it (above N = 1000) and agreed.
TEST_F(Shrinking, UnderKorvelVariablesTheInputAsDrawnIsForTheRunAtFault)
{
    const std::string standIn = faulty("rowsplit", "[ -n \"$KORVEL_THREADS\" ]", "1s/^/1/");
    const ProgramRun r = runUnderThreads(standIn);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out.rfind("korvel-crosscheck: disagreement on input 1 of 1 (seed 568, max-n 30): korvel-rowsplit: ", 0),
              0u)
        << r.out.substr(0, 2000);
    EXPECT_EQ(quotedAfter(r.out, "\" from \""), "4248 -1 -1") << r.out.substr(0, 2000);
    EXPECT_NE(r.out.find(" as drawn:\n  echo \"4248 -1 -1\" | KORVEL_THREADS='2' '" + standIn +
                         "'  # as korvel-rowsplit\nwhat each"),
              std::string::npos)
        << r.out.substr(0, 2000);
}

// One input after another whatever the jobs, so the same report comes out
// for every --jobs; and a fault on the smallest input there is is left as
// it is.
TEST_F(Shrinking, TheSameReportForEveryJobs)
{
    const std::string mine = faulty("mine", "[ \"$n\" -ge 9 ] && [ $((p % 2)) -ne 0 ]", "\\$s/.*/$n $((n - 1))/");
    const ProgramRun one = run({"--jobs", "1", "--candidate", mine});
    const ProgramRun eight = run({"--jobs", "8", "--candidate", mine});
    EXPECT_EQ(one.status, 1);
    EXPECT_EQ(one.out, eight.out);
    EXPECT_EQ(quotedAfter(one.out, "\nshrunk to \""), "9 0 1") << one.out;

    // Any answer of a single line is wrong everywhere; "1 0 1" is the
    // smallest input, where nothing is tried.
    const std::string silent = script("silent", "echo 0\n");
    const ProgramRun r = run({"--seed", "1", "--count", "12", "--candidate", silent});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(quotedAfter(r.out, "\nshrunk to \""), "1 0 1") << r.out;
    EXPECT_NE(r.out.find("candidate 1 (" + silent +
                         "): line 2: not a path: no cells after the sum line; a path of "
                         "N = 1 has 1\n"),
              std::string::npos)
        << r.out;
}

// On a terminal the search shows how far it got on the progress line's
// place, and leaves it empty for the report.
TEST_F(Shrinking, ShowsItsProgressOnATerminal)
{
    unsetenv("KORVEL_THREADS");
    unsetenv("KORVEL_SWEEP_KERNEL");
    const std::string silent = script("silent", "echo 0\n");
    std::vector<std::string> args = {"--count", "3", "--candidate", silent};
    for (int q = 0; q < PROGRAM_COUNT; ++q) {
        args.insert(args.end(), {"--" + shortName(q), programs[q]});
    }
    std::ostringstream out, err;
    EXPECT_EQ(crosscheckMain(args, "", out, err, true), 1);
    EXPECT_EQ(quotedAfter(out.str(), "\nshrunk to \""), "1 0 1") << out.str();
    const std::string shown = err.str();
    EXPECT_NE(shown.find("\r\033[K\rkorvel-crosscheck: shrinking input 1: 1 run, at 32 90298373 -2147483648\033[K"),
              std::string::npos)
        << shown;
    EXPECT_EQ(shown.substr(shown.size() - 4), "\r\033[K") << shown;
    EXPECT_EQ(shown.find('\n'), std::string::npos) << shown;

    std::ostringstream quietOut, quietErr;
    EXPECT_EQ(crosscheckMain(args, "", quietOut, quietErr, false), 1);
    EXPECT_EQ(quietErr.str(), "");
    EXPECT_EQ(quietOut.str(), out.str());
}

// The bound: runs and seconds, whichever ends first; what was found by then
// is reported.
TEST_F(Shrinking, StopsAtItsBound)
{
    const std::string mine = faulty("mine", "[ \"$n\" -ge 9 ]", "\\$d");
    const std::vector<Candidate> candidates = {{mine, MAX_CANDIDATE_N}};
    Finding found;
    found.task = Task{124, 1228540242, 7};
    found.runs = runPrograms(programs, candidates, found.task, 60, {}, found.candidateRuns);
    PathSum best = 0;
    ASSERT_EQ(findDisagreement(found.task, found.runs, {}, &best), "");
    found.fault = findCandidateFault(found.task, best, candidates, found.candidateRuns);
    ASSERT_NE(found.fault, "");

    Shrunk s = shrinkFinding(programs, candidates, found, 60, {}, ShrinkBound{3, 60});
    EXPECT_EQ(s.runs, 3);
    EXPECT_TRUE(s.bounded);
    // 62, then 31, then 16: each still fails, the bisection's upper end.
    EXPECT_EQ(s.smallest.task.n, 16);
    EXPECT_EQ(faultKind(s.smallest.fault, candidates), faultKind(found.fault, candidates));

    s = shrinkFinding(programs, candidates, found, 60, {}, ShrinkBound{200, 0});
    EXPECT_EQ(s.runs, 0);
    EXPECT_TRUE(s.bounded);
    EXPECT_EQ(s.smallest.task.n, 124);

    s = shrinkFinding(programs, candidates, found, 60, {});
    EXPECT_FALSE(s.bounded);
    EXPECT_LE(s.runs, SHRINK_RUNS);
    EXPECT_EQ(s.smallest.task.n, 9);
    EXPECT_EQ(s.smallest.task.b, 0);
    EXPECT_EQ(s.smallest.task.p, 1);
}

// What makes two faults one kind.
TEST(FaultKind, TheCandidateAndRuleOrTheProgramOrThePair)
{
    const std::vector<Candidate> candidates = {{"./a", 10}, {"b: c", 10}};
    struct Case {
        const char* fault;
        const char* kind;
    };
    const Case cases[] = {
        {"candidate 1 (./a): line 7: not a path: the path skips from (1, 1) to (1, 3)",
         "candidate 1 (./a): not a path"},
        {"candidate 1 (./a): line 1: weights do not add up: the path's weights add up to 3, the sum line says 4",
         "candidate 1 (./a): weights do not add up"},
        {"candidate 2 (b: c): run failed: exit status 3", "candidate 2 (b: c): run failed"},
        {"candidate 2 (b: c): line 2: not a path: x", "candidate 2 (b: c): not a path"},
        {"korvel-slow: did not finish before the timeout", "korvel-slow"},
        {"korvel-slow: printed more than any answer for N = 63", "korvel-slow"},
        {"korvel-rowsplit with KORVEL_THREADS=2 and without the KORVEL_ variables prints different answers: x",
         "korvel-rowsplit"},
        {"best sums differ: korvel-colsplit prints 11, korvel-slow prints 7", "sums of korvel-colsplit korvel-slow"},
        {"korvel-rowsplit and korvel-slow print different paths: first difference at line 3: \"1 2\" against \"2 1\"",
         "paths of korvel-rowsplit korvel-slow"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(faultKind(c.fault, candidates), c.kind) << c.fault;
    }
    EXPECT_NE(faultKind(cases[0].fault, candidates), faultKind(cases[1].fault, candidates));
    EXPECT_TRUE(smallerTask({9, 0, 1}, {9, 0, -1}));
    EXPECT_TRUE(smallerTask({9, 5, 1}, {9, 0, 2}));
    EXPECT_TRUE(smallerTask({8, 5, 7}, {9, 0, 1}));
    EXPECT_FALSE(smallerTask({9, -1, 1}, {9, 1, 1}));
    EXPECT_FALSE(smallerTask({9, 0, 1}, {9, 0, 1}));
}

// A faulty candidate on a grid of N = 164: the report holds the agreed
// answer once, a few lines of it, beside the candidate's at the line where
// the rule broke, and every line a user pastes.
TEST_F(Shrinking, TheReportOfACandidateShowsTheFault)
{
    // The third input of seed 1 is the first of N >= 100, 164 -263 -2; the
    // stand-in breaks the path at line 150 there.
    const std::string mine = faulty("mine", "[ \"$n\" -ge 100 ]", "150s/.*/1 1/");
    const ProgramRun r = run({"--count", "20", "--no-shrink", "--candidate", mine});
    ASSERT_EQ(r.status, 1) << r.err;
    const std::string first = r.out.substr(0, r.out.find('\n'));
    const std::string input = quotedAfter(r.out, "  echo \"");
    const Task task = [&] {
        Task t{};
        std::sscanf(input.c_str(), "%d %d %d", &t.n, &t.b, &t.p);
        return t;
    }();
    ASSERT_EQ(input, "164 -263 -2") << r.out;
    EXPECT_NE(first.find("candidate 1 (" + mine + "): line 150: not a path: the path steps back from ("),
              std::string::npos)
        << first;
    const ProgramRun colsplit = runProgram(programs[COLSPLIT], taskInput(task));
    const ProgramRun candidate = runProgram(mine, taskInput(task));
    const std::vector<std::string> best = splitLines(colsplit.out), theirs = splitLines(candidate.out);
    // The broken line, marked, with the best answer's line beside it.
    // Each row on a line of its own, the newline before it included.
    auto row = [&](char mark, int line) {
        char start[32];
        std::snprintf(start, sizeof start, "\n    %c%8d  ", mark, line);
        return std::string(start).append(best[static_cast<std::size_t>(line - 1)]);
    };
    const std::size_t broken = r.out.find(row('>', 150));
    ASSERT_NE(broken, std::string::npos) << r.out;
    EXPECT_EQ(theirs[149], "1 1");
    EXPECT_NE(r.out.find(" 1 1\n", broken), std::string::npos) << r.out;
    for (int line : {1, 147, 148, 149, 151, 152, 153}) {
        EXPECT_NE(r.out.find(row(' ', line)), std::string::npos) << line;
    }
    EXPECT_EQ(r.out.find(row(' ', 146)), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(row(' ', 154)), std::string::npos) << r.out;
    // The four agree, which is said once; none of their answers is shown
    // whole, and the reproducing lines are all there.
    EXPECT_NE(r.out.find("\n  korvel-colsplit, korvel-rowsplit, korvel-dummy and korvel-slow agree (best sum " +
                         best[0] + "); korvel-colsplit's answer beside the candidate's:\n"),
              std::string::npos)
        << r.out;
    for (int q = 0; q < PROGRAM_COUNT; ++q) {
        EXPECT_EQ(r.out.find("  " + std::string(programNames[q]) + ": exit status"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("  echo \"" + input + "\" | '" + programs[q] + "'\n"), std::string::npos) << r.out;
    }
    EXPECT_NE(r.out.find("  echo \"" + input + "\" | '" + mine + "'  # candidate 1\n"), std::string::npos);
    EXPECT_NE(r.out.find("\n  candidate 1 (" + mine + "): exit status 0, " + std::to_string(2 * task.n) +
                         " lines on standard output, broken at line 150:\n"),
              std::string::npos)
        << r.out;
    EXPECT_LT(std::count(r.out.begin(), r.out.end(), '\n'), 25) << r.out;

    // A run that failed has no line where a rule broke: the agreed answer
    // comes once, then what the candidate left.
    const std::string crash = script("crash", "read x\necho 'no answer' >&2\nkill -SEGV $$\n");
    const ProgramRun c = run({"--count", "5", "--no-shrink", "--candidate", crash});
    ASSERT_EQ(c.status, 1) << c.err;
    EXPECT_NE(c.out.find("what each program printed:\n  korvel-colsplit, korvel-rowsplit, korvel-dummy and "
                         "korvel-slow agree (best sum "),
              std::string::npos)
        << c.out;
    EXPECT_NE(c.out.find("); korvel-colsplit's answer:\n    | "), std::string::npos) << c.out;
    EXPECT_NE(c.out.find("\n  candidate 1 (" + crash +
                         "): killed by signal 11, 0 lines on standard output\n  and on "
                         "standard error:\n    | no answer\n"),
              std::string::npos)
        << c.out;
    for (int q = 0; q < PROGRAM_COUNT; ++q) {
        EXPECT_EQ(c.out.find("  " + std::string(programNames[q]) + ": exit status"), std::string::npos) << c.out;
    }
}

} // namespace
