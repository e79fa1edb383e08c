// Programs of one's own held to the family with --candidate, and single
// answer files held to the task with --check: the rules each is judged by,
// the stand-ins that break them one at a time, and the options.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "crosscheck/answer.h"
#include "crosscheck/command.h"
#include "crosscheck/inputs.h"
#include "crosscheck/programs.h"
#include "crosscheck/report.h"
#include "crosscheck/verdict.h"
#include "tests/crosscheck_fixture.h"
#include "tests/fixtures.h"

namespace {

const std::string edgePath = KORVEL_EDGEPATH;

// 3 1 4: weights 3 2 1 / 0 1 2 / 1 0 3, best sum 11, reached by two paths.
const Task small{3, 1, 4};
const std::string alongTheTop = "11\n1 1\n1 2\n1 3\n2 3\n3 3\n";
const std::string throughTheMiddle = "11\n1 1\n1 2\n2 2\n2 3\n3 3\n";

ProgramRun answered(const std::string& out)
{
    return ProgramRun{out, "", true, 0, 0};
}

struct RuleCase {
    const char* what;
    std::string answer;
    const char* fault; // describeFault's words, empty for none
};

// One answer for each way to break a rule, on the small task.
std::vector<RuleCase> ruleCases()
{
    return {
        {"the best path along the top", alongTheTop, ""},
        {"the other best path", throughTheMiddle, ""},
        {"a sign on the sum", "+11\n1 1\n1 2\n1 3\n2 3\n3 3\n",
         "line 1: wrong sum line: '+11' is not one decimal number without sign or leading zero"},
        {"a sum too large for any path", "99999999999999999999\n1 1\n",
         "line 1: wrong sum line: '99999999999999999999' is too large: no sum is above 9223372036854775807"},
        {"a sum one past the largest", "9223372036854775808\n1 1\n",
         "line 1: wrong sum line: '9223372036854775808' is too large: no sum is above 9223372036854775807"},
        // Read as numbers, up to the largest: then the path's sum tells.
        {"the largest sum", "9223372036854775807\n1 1\n1 2\n1 3\n2 3\n3 3\n",
         "line 1: weights do not add up: the path's weights add up to 11, the sum line says 9223372036854775807"},
        {"a sum just below the largest", "9223372036854775800\n1 1\n1 2\n1 3\n2 3\n3 3\n",
         "line 1: weights do not add up: the path's weights add up to 11, the sum line says 9223372036854775800"},
        {"a sum line far too long", std::string(100, '7') + "\n",
         "line 1: wrong sum line: '777777777777777777777777...' is too large: no sum is above 9223372036854775807"},
        {"a long sum with a leading zero", "0" + std::string(30, '7') + "\n",
         "line 1: wrong sum line: '077777777777777777777777...' is not one decimal number without sign or leading zero"},
        {"an empty answer", "", "line 1: wrong sum line: the answer is empty"},
        // A candidate may leave the newline off its last line, and only there.
        {"only a sum, without its newline", "11",
         "line 2: not a path: no cells after the sum line; a path of N = 3 has 5"},
        {"CRLF line ends", "11\r\n1 1\r\n1 2\r\n1 3\r\n2 3\r\n3 3\r\n",
         "line 1: wrong sum line: the line ends in a carriage return (CRLF line ends?)"},
        {"no newline at the end", "11\n1 1\n1 2\n1 3\n2 3\n3 3", ""},
        {"no newline at the end, after a bad last cell", "11\n1 1\n1 2\n1 3\n2 3\n3 4",
         "line 6: not a path: (3, 4) is outside the grid of N = 3"},
        {"no newline at the end of a worse path", "7\n1 1\n2 1\n3 1\n3 2\n3 3",
         "line 1: sum below the best: the sum line says 7, the best sum is 11"},
        {"a carriage return and no newline at the end", "11\n1 1\n1 2\n1 3\n2 3\n3 3\r",
         "line 6: malformed cell line: the line ends in a carriage return (CRLF line ends?)"},
        {"a tab between the numbers", "11\n1 1\n1\t2\n1 3\n2 3\n3 3\n",
         "line 3: malformed cell line: '1\\x092' is not a row and a column, two decimal numbers one blank apart"},
        {"an empty line", "11\n1 1\n\n1 2\n",
         "line 3: malformed cell line: '' is not a row and a column, two decimal numbers one blank apart"},
        {"a huge row", "11\n1 1\n99999999999999999999 2\n",
         "line 3: malformed cell line: '99999999999999999999 2' is not a row and a column, two decimal numbers one "
         "blank apart"},
        // Cut at the longest valid line, it would read as a cell.
        {"a cell line one digit past the longest", "11\n1 1\n1000000000000000000 10000000000000000000\n",
         "line 3: malformed cell line: '1000000000000000000 1000...' is not a row and a column, two decimal numbers "
         "one blank apart"},
        {"a cell right of the grid", "11\n1 1\n1 2\n1 3\n1 4\n2 4\n",
         "line 5: not a path: (1, 4) is outside the grid of N = 3"},
        {"row 0", "11\n0 1\n", "line 2: not a path: (0, 1) is outside the grid of N = 3"},
        {"a start off (1, 1)", "8\n2 1\n2 2\n2 3\n3 3\n3 3\n",
         "line 2: not a path: the path starts at (2, 1), not (1, 1)"},
        {"a skipped cell", "11\n1 1\n1 3\n2 3\n3 3\n", "line 3: not a path: the path skips from (1, 1) to (1, 3)"},
        {"a diagonal step", "11\n1 1\n2 2\n2 3\n3 3\n3 3\n",
         "line 3: not a path: the path skips from (1, 1) to (2, 2)"},
        {"a step back", "11\n1 1\n1 2\n1 1\n2 1\n3 1\n",
         "line 4: not a path: the path steps back from (1, 2) to (1, 1)"},
        {"a step down and left", "11\n1 1\n1 2\n2 1\n3 1\n3 2\n",
         "line 4: not a path: the path steps back from (1, 2) to (2, 1)"},
        {"a cell twice", "11\n1 1\n1 2\n1 2\n1 3\n2 3\n", "line 4: not a path: the path stays at (1, 2)"},
        {"a path cut short", "8\n1 1\n1 2\n2 2\n2 3\n",
         "line 6: not a path: the path ends after 4 cells, at (2, 3); a path of N = 3 has 5"},
        {"no cells", "11\n", "line 2: not a path: no cells after the sum line; a path of N = 3 has 5"},
        {"a line after the end", alongTheTop + "3 3\n",
         "line 7: not a path: a line after the path's 5 cells, which end at (3, 3)"},
        {"a blank line after the end", alongTheTop + "\n",
         "line 7: not a path: a line after the path's 5 cells, which end at (3, 3)"},
        {"a sum line that is not the path's", "12\n1 1\n1 2\n1 3\n2 3\n3 3\n",
         "line 1: weights do not add up: the path's weights add up to 11, the sum line says 12"},
        {"a worse path", "7\n1 1\n2 1\n3 1\n3 2\n3 3\n",
         "line 1: sum below the best: the sum line says 7, the best sum is 11"},
    };
}

// Every answer gives the same first fault whether it comes whole, a byte at
// a time or in pieces of three: the reader holds no more than a line.
TEST(AnswerReader, NamesTheFirstRuleBrokenAndItsLineHoweverTheAnswerArrives)
{
    for (const RuleCase& c : ruleCases()) {
        for (std::size_t piece : {c.answer.size() + 1, std::size_t{1}, std::size_t{3}}) {
            AnswerReader reader = startAnswer(small.n, small.b, small.p);
            reader.finalNewlineOptional = true;
            for (std::size_t at = 0; at < c.answer.size(); at += piece) {
                feedAnswer(reader, c.answer.data() + at, std::min(piece, c.answer.size() - at));
            }
            finishAnswer(reader);
            holdToBest(reader, 11);
            const std::string got = reader.fault.what == AnswerBreak::NONE ? "" : describeFault(reader.fault);
            EXPECT_EQ(got, c.fault) << c.what << ", pieces of " << piece;
        }
    }
    // The four programs end every line with a newline, the last one too.
    const struct {
        std::string answer;
        const char* fault;
    } strict[] = {
        {"11", "line 1: wrong sum line: no newline at the end of the answer"},
        {"11\n1 1\n1 2\n1 3\n2 3\n3 3", "line 6: malformed cell line: no newline at the end of the answer"},
        {alongTheTop, ""},
    };
    for (const auto& c : strict) {
        AnswerReader reader = readAnswer(c.answer, small.n, small.b, small.p);
        holdToBest(reader, 11);
        EXPECT_EQ(reader.fault.what == AnswerBreak::NONE ? "" : describeFault(reader.fault), c.fault) << c.answer;
    }
    // A path that beats the best one known means the best one is wrong.
    AnswerReader reader = startAnswer(small.n, small.b, small.p);
    feedAnswer(reader, alongTheTop.data(), alongTheTop.size());
    finishAnswer(reader);
    holdToBest(reader, 10);
    EXPECT_EQ(describeFault(reader.fault),
              "line 1: sum above the best: the sum line says 11, the best sum found is 10");
}

// The rules as korvel-crosscheck judges a candidate's run, its ending first.
TEST(CandidateVerdict, NamesTheCandidateAndTheRule)
{
    const std::vector<Candidate> one = {{"./mine", MAX_CANDIDATE_N}};
    for (const RuleCase& c : ruleCases()) {
        const std::string fault = findCandidateFault(small, 11, one, {answered(c.answer)});
        EXPECT_EQ(fault, *c.fault ? "candidate 1 (./mine): " + std::string(c.fault) : "") << c.what;
    }
    struct Ending {
        const char* what;
        ProgramRun run;
        const char* fault;
    };
    ProgramRun late = answered(alongTheTop), flood = answered(alongTheTop), chatty = answered(alongTheTop);
    late.timedOut = true;
    flood.outputOverflow = true;
    chatty.err = "took 3 ms\n";
    const Ending endings[] = {
        {"a timeout", late, "run failed: did not finish before the timeout"},
        {"a flood", flood, "run failed: printed more than any answer for N = 3"},
        {"a failure status", ProgramRun{alongTheTop, "", true, 3, 0}, "run failed: exit status 3"},
        {"a crash", ProgramRun{"", "", false, -1, 11}, "run failed: killed by signal 11"},
        {"words on standard error", chatty, ""},
    };
    for (const Ending& e : endings) {
        const std::string fault = findCandidateFault(small, 11, one, {e.run});
        EXPECT_EQ(fault, *e.fault ? "candidate 1 (./mine): " + std::string(e.fault) : "") << e.what;
    }
    // The first candidate at fault is named, and one that is not given the
    // task is not judged at all.
    const std::vector<Candidate> three = {{"a", 3}, {"b", 2}, {"c", 3}};
    EXPECT_EQ(findCandidateFault(small, 11, three, {answered(throughTheMiddle), ProgramRun{}, answered("7\n")}),
              "candidate 3 (c): line 2: not a path: no cells after the sum line; a path of N = 3 has 5");
}

// ---- the command ------------------------------------------------------

class CandidateCommand : public ScratchTest {
protected:
    // The four real programs, then the extra arguments.
    static ProgramRun run(const std::vector<std::string>& extra, RunOptions options = {})
    {
        for (int q = 0; q < PROGRAM_COUNT; ++q) {
            options.arguments.insert(options.arguments.end(), {"--" + shortName(q), programs[q]});
        }
        options.arguments.insert(options.arguments.end(), extra.begin(), extra.end());
        // The inputs drawn depend on these; a test that means to sets them.
        options.environment.insert(options.environment.begin(), {"KORVEL_THREADS", "KORVEL_SWEEP_KERNEL"});
        return runProgram(crosscheck, "", options);
    }
};

std::string heldLine(std::uint64_t seed, std::uint64_t count, int maxN, const std::vector<int>& candidateMaxN)
{
    std::string line = agreedLine(seed, count, maxN);
    line.pop_back();
    const std::vector<Task> tasks = generateTasks(seed, count, maxN);
    for (std::size_t k = 0; k < candidateMaxN.size(); ++k) {
        std::uint64_t held = 0;
        int largest = 0;
        for (const Task& t : tasks) {
            if (t.n > candidateMaxN[k]) {
                continue;
            }
            ++held;
            largest = std::max(largest, t.n);
        }
        line += (k == 0 ? "; candidate " : ", candidate ") + std::to_string(k + 1) + " held to " +
                std::to_string(held) + (held > 0 ? " (largest N " + std::to_string(largest) + ")" : "");
    }
    return line + "\n";
}

// Correct candidates agree whatever path they pick among the best ones:
// korvel-rowsplit breaks ties otherwise than korvel-colsplit, whose sums the
// candidates are held to. Inputs above a candidate's MAXN are not given to it.
TEST_F(CandidateCommand, CorrectCandidatesAgreeWhateverTheirTieRule)
{
    const std::vector<Task> tasks = generateTasks(3, 40, 300);
    ASSERT_TRUE(std::any_of(tasks.begin(), tasks.end(), [](const Task& t) {
        return runProgram(programs[COLSPLIT], taskInput(t)).out != runProgram(programs[ROWSPLIT], taskInput(t)).out;
    })) << "no input where the tie rules differ";
    // It notes each N it is given and floods above N = 50, which it must
    // never be given.
    const std::string given = dir + "/given";
    const std::string small =
        script("small", "read n b p\necho \"$n\" >> '" + given +
                            "'\n[ \"$n\" -gt 50 ] && exec yes 1 1\necho \"$n $b $p\" | '" + programs[SLOW] + "'\n");
    // It leaves a process behind, which goes with its group.
    const std::string leaving = script("leaving", "'" + programs[ROWSPLIT] + "'\nsleep 100000 &\n");
    const std::string rowsplit = script("rowsplit", "exec '" + programs[ROWSPLIT] + "'\n");
    const ProgramRun r = run({"--seed", "3", "--count", "40", "--max-n", "300", "--candidate", rowsplit,
                              "--candidate=" + small + ":50", "--candidate", leaving + ":10000"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, heldLine(3, 40, 300, {MAX_CANDIDATE_N, 50, 10000}));
    EXPECT_EQ(r.err, "");
    std::ifstream noted(given);
    std::multiset<int> ns, expected;
    for (int n = 0; noted >> n;) {
        ns.insert(n);
    }
    for (const Task& t : tasks) {
        if (t.n <= 50) {
            expected.insert(t.n);
        }
    }
    EXPECT_EQ(ns, expected);
}

// One stand-in for each rule, each made from korvel-rowsplit's answer.
// Seed 1 starts with 63 90298373 -2147483648, the input every one of them
// is caught on.
TEST_F(CandidateCommand, EachBrokenRuleIsCaughtAndNamedWithAReproducingInput)
{
    const std::string rowsplit = "'" + programs[ROWSPLIT] + "'";
    std::vector<std::string> lines;
    std::istringstream answer(runProgram(programs[ROWSPLIT], "63 90298373 -2147483648\n").out);
    for (std::string line; std::getline(answer, line);) {
        lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 126u);
    auto spaced = [&](std::size_t line, const char* blank) {
        std::string text = lines[line - 1];
        return text.replace(text.find(' '), 1, blank);
    };
    auto cell = [&](std::size_t line) { return "(" + spaced(line, ", ") + ")"; };
    const std::string third = cell(3), fourth = cell(4);
    struct Case {
        const char* what;
        std::string body;
        std::string fault;
    };
    const Case cases[] = {
        {"a sign on the sum", rowsplit + " | sed '1s/^/+/'",
         "line 1: wrong sum line: '+" + lines[0] + "' is not one decimal number without sign or leading zero"},
        {"two blanks", rowsplit + " | sed '5s/ /  /'",
         "line 5: malformed cell line: '" + spaced(5, "  ") +
             "' is not a row and a column, two decimal numbers one blank apart"},
        {"a last cell outside the grid", rowsplit + " | sed '$s/.*/63 64/'",
         "line 126: not a path: (63, 64) is outside the grid of N = 63"},
        {"a skipped cell", rowsplit + " | sed 3d", "line 3: not a path: the path skips from (1, 1) to " + fourth},
        {"a step back", rowsplit + " | awk '{ print } NR == 3 { k = $0 } NR == 4 { print k }'",
         "line 5: not a path: the path steps back from " + fourth + " to " + third},
        {"a sum line that is not the path's", rowsplit + " | sed '1s/^/1/'",
         "line 1: weights do not add up: the path's weights add up to " + lines[0] + ", the sum line says 1" +
             lines[0]},
        {"a worse path", "exec '" + edgePath + "'", "line 1: sum below the best: the sum line says "},
        {"a failure status", rowsplit + "\nexit 3", "run failed: exit status 3"},
        {"a crash", "kill -SEGV $$", "run failed: killed by signal 11"},
        {"floods its output", "read x\nexec yes 1 1", "run failed: printed more than any answer for N = 63"},
        {"hangs", "read x\nsleep 100000", "run failed: did not finish before the timeout"},
    };
    for (const Case& c : cases) {
        const std::string standIn = script("mine", c.body + "\n");
        // The real programs must answer within the timeout too; on a loaded
        // machine one may not, and the run that blames it is made again with
        // twice the time.
        ProgramRun r;
        for (double timeout = 0.5;; timeout *= 2) {
            // Each rule is named on the first input as drawn.
            r = run({"--count", "5", "--timeout", std::to_string(timeout), "--jobs", "2", "--no-shrink", "--candidate",
                     standIn});
            const bool late =
                r.out.find(": did not finish before the timeout") != std::string::npos &&
                r.out.find("candidate 1 (" + standIn + "): run failed: did not finish") == std::string::npos;
            if (!late || timeout >= 16) {
                break;
            }
        }
        EXPECT_EQ(r.status, 1) << c.what << ": " << r.out << r.err;
        const std::string first =
            "korvel-crosscheck: disagreement on input 1 of 5 (seed 1, max-n 1000): candidate 1 (" + standIn +
            "): " + c.fault;
        EXPECT_EQ(r.out.rfind(first, 0), 0u) << c.what << ": " << r.out;
        EXPECT_NE(r.out.find("  echo \"63 90298373 -2147483648\" | '" + standIn + "'  # candidate 1\n"),
                  std::string::npos)
            << c.what << ": " << r.out;
        EXPECT_NE(r.out.find("\n  candidate 1 (" + standIn + "): "), std::string::npos) << c.what;
        EXPECT_LT(r.out.size(), 8000u) << c.what;
    }
}

// Every input disagrees, the first one last of all: with any number of jobs
// the report is the one for input 1, byte for byte.
TEST_F(CandidateCommand, TheReportForASeedIsTheSameWhateverTheJobs)
{
    std::string input = taskInput(generateTasks(1, 1, 100).front());
    input.pop_back();
    const std::string mine = script("mine", "read n b p\n[ \"$n $b $p\" = \"" + input + "\" ] && sleep 1\necho 0\n");
    std::string reference;
    for (const char* jobs : {"1", "4", "16"}) {
        const ProgramRun r = run(
            {"--count", "12", "--max-n", "100", "--jobs", jobs, "--candidate", edgePath + ":5", "--candidate", mine});
        EXPECT_EQ(r.status, 1) << jobs;
        EXPECT_EQ(r.out.rfind("korvel-crosscheck: disagreement on input 1 of 12 (seed 1, max-n 100): candidate 2 (" +
                                  mine + "): line 2: not a path: no cells after the sum line",
                              0),
                  0u)
            << jobs << ": " << r.out;
        if (reference.empty()) {
            reference = r.out;
        }
        EXPECT_EQ(r.out, reference) << "--jobs " << jobs;
    }
}

// Above N = 10001 korvel-colsplit alone gives the best sum, and a candidate
// is held to it there: a seed whose first input is that large, found here.
TEST_F(CandidateCommand, CandidatesAreHeldToKorvelColsplitAboveTheOthersCapacities)
{
    std::uint64_t seed = 1;
    while (generateTasks(seed, 1, MAX_CANDIDATE_N).front().n <= DUMMY_MAX_N) {
        ++seed;
    }
    const Task task = generateTasks(seed, 1, MAX_CANDIDATE_N).front();
    const std::string colsplit = script("colsplit", "exec '" + programs[COLSPLIT] + "'\n");
    const std::string cut = script("cut", "'" + programs[COLSPLIT] + "' | sed '$d'\n");
    const std::vector<std::string> options = {"--seed",  std::to_string(seed),           "--count", "1",
                                              "--max-n", std::to_string(MAX_CANDIDATE_N)};
    std::vector<std::string> args = options;
    args.insert(args.end(), {"--candidate", colsplit, "--candidate", programs[ROWSPLIT] + ":10000"});
    ProgramRun r = run(args);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "korvel-crosscheck: 1 input agreed (seed " + std::to_string(seed) + ", largest N " +
                         std::to_string(task.n) + "); candidate 1 held to 1 (largest N " + std::to_string(task.n) +
                         "), candidate 2 held to 0\n");

    args = options;
    args.insert(args.end(), {"--candidate", cut});
    r = run(args);
    EXPECT_EQ(r.status, 1) << r.err;
    const std::string cells = std::to_string(2 * task.n - 2);
    EXPECT_NE(r.out.find("candidate 1 (" + cut + "): line " + std::to_string(2 * task.n) +
                         ": not a path: the path ends after " + cells + " cells"),
              std::string::npos)
        << r.out.substr(0, 300);

    // Without a candidate the programs' own limit stands.
    r = run(options);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "korvel-crosscheck: --max-n takes an integer in 1..10000, not '65534'; try 'korvel-crosscheck "
                     "--help'\n");
}

// A path may hold ':' itself: only all digits after the last one are a
// MAXN, and a ':' at the end is taken off.
TEST_F(CandidateCommand, APathWithColonsInIt)
{
    const std::string body = "exec '" + programs[ROWSPLIT] + "'\n";
    const std::string digits = script("odd:12", body), letters = script("odd:x", body);
    const std::vector<std::string> base = {"--count", "6", "--max-n", "30"};
    auto with = [&](const std::string& value) {
        std::vector<std::string> args = base;
        args.insert(args.end(), {"--candidate", value});
        return run(args);
    };
    ProgramRun r = with(digits + ":");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, heldLine(1, 6, 30, {MAX_CANDIDATE_N}));
    r = with(digits + ":20");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, heldLine(1, 6, 30, {20}));
    r = with(letters);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    r = with(digits);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "korvel-crosscheck: cannot run candidate 1 as " + dir +
                         "/odd: No such file or directory (give an executable file, or a command line with "
                         "--candidate-command)\n");
}

// Whatever refuses a candidate, the message reads the same and says what
// to do about it.
TEST_F(CandidateCommand, ACandidateThatCannotRunIsBadUsage)
{
    const std::string unmarked = writeFixture(dir, "unmarked", "#!/bin/sh\necho 0\n", 0644);
    struct Case {
        const char* what;
        std::string path;
        std::string err;
    };
    const std::string plain = writeFixture(dir, "plain", "echo 0\n");
    const Case cases[] = {
        {"missing", dir + "/none",
         "cannot run candidate 1 as " + dir +
             "/none: No such file or directory (give an executable file, or a command line with --candidate-command)"},
        {"a command line", "python3 " + dir + "/mine.py",
         "cannot run candidate 1 as python3 " + dir +
             "/mine.py: No such file or directory (a command line goes with --candidate-command)"},
        {"not executable", unmarked,
         "cannot run candidate 1 as " + unmarked +
             ": Permission denied (make it executable with chmod +x, or use --candidate-command)"},
        {"a directory", dir,
         "cannot run candidate 1 as " + dir + ": Permission denied (give an executable file, not a directory)"},
        {"no #! line", plain,
         "cannot run candidate 1 as " + plain +
             ": Exec format error (a script needs a #! line, or use "
             "--candidate-command)"},
    };
    for (const Case& c : cases) {
        const ProgramRun r = run({"--count", "3", "--candidate", c.path});
        EXPECT_EQ(r.status, 2) << c.what << ": " << r.out;
        EXPECT_EQ(r.out, "") << c.what;
        EXPECT_EQ(r.err, "korvel-crosscheck: " + c.err + "\n") << c.what;
    }
}

TEST_F(CandidateCommand, RefusesBadArguments)
{
    const std::string mine = programs[ROWSPLIT];
    std::vector<std::string> nine;
    for (int k = 0; k < 9; ++k) {
        nine.insert(nine.end(), {"--candidate", mine});
    }
    std::vector<std::string> mixed(nine.begin(), nine.end() - 2);
    mixed.insert(mixed.end(), {"--candidate-command", mine});
    struct Case {
        std::vector<std::string> args;
        const char* err; // the message before the pointer to --help
    };
    const Case cases[] = {
        {{"--candidate"}, "--candidate needs a value"},
        {{"--candidate", ""}, "--candidate needs a non-empty path"},
        {{"--candidate", ":5"}, "--candidate needs a non-empty path"},
        {{"--candidate", mine + ":0"},
         "--candidate's largest N after the last ':' is an integer in 1..65534, not '0' (end the path with ':' if it "
         "holds no largest N)"},
        {{"--candidate", mine + ":65535"},
         "--candidate's largest N after the last ':' is an integer in 1..65534, not '65535' (end the path with ':' if "
         "it holds no largest N)"},
        {nine, "--candidate may be given at most 8 times"},
        {mixed, "--candidate and --candidate-command may be given at most 8 times together"},
        {{"--candidate-command"}, "--candidate-command needs a value"},
        {{"--candidate-command", ""}, "--candidate-command needs a non-empty command"},
        {{"--candidate-command", ":5"}, "--candidate-command needs a non-empty command"},
        {{"--candidate-command", "python3 mine.py:0"},
         "--candidate-command's largest N after the last ':' is an integer in 1..65534, not '0' (end the command "
         "with ':' if it holds no largest N)"},
        {{"--check", "-", "-"}, "--check reads standard input ('-') as INPUT or as ANSWER, not as both"},
        {{"--check", "input", "answer", "--no-shrink"},
         "--check goes with --bin, --colsplit and --timeout only, not --no-shrink"},
        {{"--max-n", "65535", "--candidate-command", mine},
         "--max-n takes an integer in 1..10000, or up to 65534 with --candidate, not '65535'"},
        {{"--max-n", "65535", "--candidate", mine},
         "--max-n takes an integer in 1..10000, or up to 65534 with --candidate, not '65535'"},
        {{"--max-n", "10001"}, "--max-n takes an integer in 1..10000, not '10001'"},
        {{"--bin", "--candidate", "--max-n", "20000"}, "--max-n takes an integer in 1..10000, not '20000'"},
        {{"--check"}, "--check needs an input and an answer"},
        {{"--check", "input"}, "--check needs an input and an answer"},
        {{"--check", "", "answer"}, "--check needs two non-empty paths"},
        {{"--check", "input", "answer", "--seed", "3"},
         "--check goes with --bin, --colsplit and --timeout only, not --seed"},
        {{"--candidate", mine, "--check", "input", "answer"},
         "--check goes with --bin, --colsplit and --timeout only, not --candidate"},
    };
    for (const Case& c : cases) {
        RunOptions options;
        options.arguments = c.args;
        options.environment = {"KORVEL_THREADS", "KORVEL_SWEEP_KERNEL"};
        const ProgramRun r = runProgram(crosscheck, "", options);
        EXPECT_EQ(r.status, 2) << c.err;
        EXPECT_EQ(r.out, "") << c.err;
        EXPECT_EQ(r.err, "korvel-crosscheck: " + std::string(c.err) + "; try 'korvel-crosscheck --help'\n");
    }
}

// In process, the progress line counts the inputs as without candidates,
// and the last line ends with theirs.
TEST(CandidateProgress, TheProgressLineAndTheLastLine)
{
    unsetenv("KORVEL_THREADS");
    unsetenv("KORVEL_SWEEP_KERNEL");
    std::vector<std::string> args = {"--count", "20", "--max-n",     "200",
                                     "--jobs",  "2",  "--candidate", programs[ROWSPLIT] + ":100"};
    for (int q = 0; q < PROGRAM_COUNT; ++q) {
        args.insert(args.end(), {"--" + shortName(q), programs[q]});
    }
    std::ostringstream out, err;
    EXPECT_EQ(crosscheckMain(args, "", out, err, true), 0);
    EXPECT_EQ(out.str(), heldLine(1, 20, 200, {100}));
    EXPECT_EQ(err.str().rfind("\rkorvel-crosscheck: 0/20 inputs, ", 0), 0u) << err.str();
    EXPECT_EQ(err.str().substr(err.str().size() - 4), "\r\033[K");
}

// A command line runs through /bin/sh -c as a file runs: it agrees, breaks
// the same rule with the same words, is stopped by the timeout with what
// it started, and its reproducing line pasted gives what it printed.
TEST_F(CandidateCommand, ACommandLineAgreesAndDisagreesAsAFileDoes)
{
    const std::string rowsplit = "'" + programs[ROWSPLIT] + "'";
    ProgramRun r = run({"--seed", "3", "--count", "12", "--max-n", "100", "--candidate-command", rowsplit + " | cat",
                        "--candidate-command=exec " + rowsplit + " 2>/dev/null:50"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, heldLine(3, 12, 100, {MAX_CANDIDATE_N, 50}));

    const std::string skipping = rowsplit + " | sed 3d";
    const std::string file = script("mine", skipping + "\n");
    std::string fourth;
    {
        std::istringstream answer(runProgram(programs[ROWSPLIT], "63 90298373 -2147483648\n").out);
        for (int k = 0; k < 4; ++k) {
            std::getline(answer, fourth);
        }
        fourth = "(" + fourth.replace(fourth.find(' '), 1, ", ") + ")";
    }
    const std::string fault = "line 3: not a path: the path skips from (1, 1) to " + fourth + "\n";
    const std::string heading = "korvel-crosscheck: disagreement on input 1 of 5 (seed 1, max-n 1000): candidate 1 (";
    r = run({"--count", "5", "--no-shrink", "--candidate-command", skipping});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out.rfind(heading + skipping + "): " + fault, 0), 0u) << r.out;
    const ProgramRun asFile = run({"--count", "5", "--no-shrink", "--candidate", file});
    EXPECT_EQ(asFile.out.rfind(heading + file + "): " + fault, 0), 0u) << asFile.out;
    const std::string line = "echo \"63 90298373 -2147483648\" | /bin/sh -c " + shellQuoted(skipping);
    ASSERT_NE(r.out.find("\n  " + line + "  # candidate 1\n"), std::string::npos) << r.out;
    RunOptions paste;
    paste.arguments = {"-c", line};
    EXPECT_EQ(runProgram("/bin/sh", "", paste).out, runProgram(file, "63 90298373 -2147483648\n").out);

    // What the shell cannot find is said as the shell's status.
    r = run({"--count", "5", "--no-shrink", "--candidate-command", "korvel-no-such-command"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out.rfind(heading + "korvel-no-such-command): run failed: exit status 127 (the shell found no such "
                                    "command: see its standard error)\n",
                          0),
              0u)
        << r.out;

    // A timeout takes the shell and what it started in the background.
    const std::string pids = dir + "/pids";
    r = run({"--count", "1", "--no-shrink", "--timeout", "1", "--candidate-command",
             "sleep 100000 & " + noteProcess(pids, "$!") + "; " + noteProcess(pids) + "; wait"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.out.find("): run failed: did not finish before the timeout\n"), std::string::npos) << r.out;
    const std::vector<ProcessId> started = notedProcesses(pids);
    for (const ProcessId& p : started) {
        EXPECT_TRUE(waitUntilGone(p)) << p.pid << " was left running";
    }
    EXPECT_EQ(started.size(), 2u);
}

// ---- --check ------------------------------------------------------------

class CheckCommand : public CandidateCommand {
protected:
    // standardInput is what korvel-crosscheck reads as "-".
    ProgramRun check(const std::string& input, const std::string& answer, std::vector<std::string> extra = {},
                     const std::string& standardInput = "")
    {
        RunOptions options;
        options.arguments = {"--colsplit", programs[COLSPLIT], "--check", input, answer};
        options.arguments.insert(options.arguments.end(), extra.begin(), extra.end());
        options.environment = {"KORVEL_THREADS", "KORVEL_SWEEP_KERNEL"};
        return runProgram(crosscheck, standardInput, options);
    }
};

// Each answer from a file and from standard input, as "-".
TEST_F(CheckCommand, HoldsOneAnswerToTheRules)
{
    const std::string input = writeFixture(dir, "input", "3 1 4\n", 0644);
    for (const RuleCase& c : ruleCases()) {
        for (const bool piped : {false, true}) {
            const std::string answer = writeFixture(dir, "answer", c.answer, 0644);
            const ProgramRun r = piped ? check(input, "-", {}, c.answer) : check(input, answer);
            const std::string shown = piped ? "standard input" : answer;
            EXPECT_EQ(r.err, "") << c.what;
            if (*c.fault == '\0') {
                EXPECT_EQ(r.status, 0) << c.what;
                EXPECT_EQ(r.out, "korvel-crosscheck: " + shown + " holds a best path for 3 1 4 (sum 11)\n") << c.what;
                continue;
            }
            // "line L: RULE: DETAIL" as ANSWER:L: RULE: DETAIL.
            const std::string fault = c.fault;
            const std::size_t colon = fault.find(": ");
            EXPECT_EQ(r.status, 1) << c.what;
            EXPECT_EQ(r.out, "korvel-crosscheck: " + shown + ":" + fault.substr(5, colon - 5) + ": " +
                                 fault.substr(colon + 2) + "\n")
                << c.what;
        }
    }
    // The input on standard input, the answer in a file.
    const std::string answer = writeFixture(dir, "answer", throughTheMiddle, 0644);
    ProgramRun r = check("-", answer, {}, "  3 1\n4");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "korvel-crosscheck: " + answer + " holds a best path for 3 1 4 (sum 11)\n");
    // A file named "-" is ./-.
    writeFixture(dir, "-", alongTheTop, 0644);
    RunOptions options;
    options.arguments = {"-c", "cd '" + dir + "' && exec \"$0\" --colsplit \"$1\" --check input ./-", crosscheck,
                         programs[COLSPLIT]};
    options.environment = {"KORVEL_THREADS", "KORVEL_SWEEP_KERNEL"};
    r = runProgram("/bin/sh", "", options);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "korvel-crosscheck: ./- holds a best path for 3 1 4 (sum 11)\n");
}

// A real program's answers on a larger grid, whole and broken deep inside.
TEST_F(CheckCommand, TheAnswersOfBothTieRules)
{
    const std::string input = writeFixture(dir, "input", "  300\t-7\r\n+1000 \n", 0644);
    ASSERT_NE(runProgram(programs[COLSPLIT], "300 -7 1000\n").out, runProgram(programs[ROWSPLIT], "300 -7 1000\n").out);
    for (int q : {COLSPLIT, ROWSPLIT}) {
        const std::string out = runProgram(programs[q], "300 -7 1000\n").out;
        const std::string answer = writeFixture(dir, "answer", out, 0644);
        const ProgramRun r = check(input, answer);
        EXPECT_EQ(r.status, 0) << programNames[q] << ": " << r.out << r.err;
        EXPECT_EQ(r.out.rfind("korvel-crosscheck: " + answer + " holds a best path for 300 -7 1000 (sum ", 0), 0u);
    }
    std::vector<std::string> lines;
    std::istringstream stream(runProgram(programs[ROWSPLIT], "300 -7 1000\n").out);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    lines[400] = lines[402];
    std::string broken;
    for (const std::string& line : lines) {
        broken += line + "\n";
    }
    const std::string answer = writeFixture(dir, "answer", broken, 0644);
    const ProgramRun r = check(input, answer);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.rfind("korvel-crosscheck: " + answer + ":401: not a path: the path skips from ", 0), 0u) << r.out;
}

TEST_F(CheckCommand, FilesThatCannotBeReadAndInputsThatAreNone)
{
    const std::string answer = writeFixture(dir, "answer", alongTheTop, 0644);
    const std::string input = writeFixture(dir, "input", "3 1 4\n", 0644);
    struct Case {
        const char* what;
        std::string input;
        std::string answer;
        std::string err;
    };
    auto in = [&](const std::string& name, const std::string& text) { return writeFixture(dir, name, text, 0644); };
    const std::string notInput = ": not an input of three integers \"N B P\"";
    const Case cases[] = {
        {"a missing answer", input, dir + "/none", "cannot read " + dir + "/none: No such file or directory"},
        {"a directory as answer", input, dir, "cannot read " + dir + ": Is a directory"},
        {"a missing input", dir + "/none", answer, "cannot read " + dir + "/none: No such file or directory"},
        {"a directory as input", dir, answer, "cannot read " + dir + ": Is a directory"},
        {"two numbers", in("two", "3 1\n"), answer, dir + "/two" + notInput},
        {"an empty input", in("empty", ""), answer, dir + "/empty" + notInput},
        {"words", in("words", "three one four\n"), answer, dir + "/words" + notInput},
        {"a B past 32 bits", in("wide", "3 2147483648 4\n"), answer, dir + "/wide" + notInput},
        {"two signs", in("signs", "3 +-1 4\n"), answer, dir + "/signs" + notInput},
        {"N = 0", in("zero", "0 1 4\n"), answer, dir + "/zero: N = 0 is outside 1..65534"},
        {"N past korvel-colsplit", in("past", "65535 1 4\n"), answer, dir + "/past: N = 65535 is outside 1..65534"},
        {"P = 0", in("p0", "3 1 0\n"), answer, dir + "/p0: P = 0 leaves the weights undefined"},
    };
    for (const Case& c : cases) {
        const ProgramRun r = check(c.input, c.answer);
        EXPECT_EQ(r.status, 2) << c.what;
        EXPECT_EQ(r.out, "") << c.what;
        EXPECT_EQ(r.err, "korvel-crosscheck: " + c.err + "\n") << c.what;
    }
    // Standard input as "-": no input there, or a directory.
    for (const bool asInput : {true, false}) {
        ProgramRun r = asInput ? check("-", answer, {}, "3 1\n") : check(input, "-");
        if (asInput) {
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.err, "korvel-crosscheck: standard input" + notInput + "\n");
        } else {
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_EQ(r.out, "korvel-crosscheck: standard input:1: wrong sum line: the answer is empty\n");
        }
        RunOptions options;
        options.arguments = {
            "-c",
            std::string("exec \"$0\" --colsplit \"$1\" --check ") + (asInput ? "- \"$3\"" : "\"$2\" -") + " < \"$4\"",
            crosscheck,
            programs[COLSPLIT],
            input,
            answer,
            dir};
        options.environment = {"KORVEL_THREADS", "KORVEL_SWEEP_KERNEL"};
        r = runProgram("/bin/sh", "", options);
        EXPECT_EQ(r.status, 2) << asInput;
        EXPECT_EQ(r.err, "korvel-crosscheck: cannot read standard input: Is a directory\n") << asInput;
    }
    // A korvel-colsplit that gives no answer leaves nothing to hold the answer to.
    const std::string wrong = script("colsplit", "echo 11\n");
    RunOptions options;
    options.arguments = {"--check", input, answer, "--colsplit", wrong};
    const ProgramRun r = runProgram(crosscheck, "", options);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "korvel-crosscheck: korvel-colsplit gave no best sum for 3 1 4: expected 5 cell lines, got 0\n");
    const std::string hang = script("hang", "exec sleep 100000\n");
    options.arguments = {"--check", input, answer, "--colsplit", hang, "--timeout", "0.2"};
    EXPECT_EQ(runProgram(crosscheck, "", options).err,
              "korvel-crosscheck: korvel-colsplit gave no best sum for 3 1 4: timed out, killed\n");
}

// The largest grid: an answer of 1.4 MB streamed through, and one broken
// near its end found at its line.
TEST_F(CheckCommand, TheLargestGrid)
{
    const std::string text = std::to_string(MAX_CANDIDATE_N) + " 7 1000003\n";
    const std::string input = writeFixture(dir, "input", text, 0644);
    std::string out = runProgram(programs[COLSPLIT], text).out;
    ASSERT_EQ(std::count(out.begin(), out.end(), '\n'), 2 * MAX_CANDIDATE_N);
    const std::string answer = writeFixture(dir, "answer", out, 0644);
    ProgramRun r = check(input, answer);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(
        r.out.rfind("korvel-crosscheck: " + answer + " holds a best path for " + text.substr(0, text.size() - 1), 0),
        0u)
        << r.out;
    // The last cell, (N, N), put two columns back.
    out.replace(out.rfind(' ', out.size() - 2) + 1, std::string::npos, std::to_string(MAX_CANDIDATE_N - 2) + "\n");
    writeFixture(dir, "answer", out, 0644);
    r = check(input, answer);
    EXPECT_EQ(r.status, 1) << r.err;
    const std::string line = std::to_string(2 * MAX_CANDIDATE_N);
    EXPECT_EQ(r.out.rfind("korvel-crosscheck: " + answer + ":" + line + ": not a path: the path steps back from (", 0),
              0u)
        << r.out;
    EXPECT_NE(r.out.find(" to (65534, 65532)\n"), std::string::npos) << r.out;
}

// INPUT is read as the programs read it: the first three integers, each
// after any white space and optionally signed, whatever follows the third,
// and the same refusals. Each file goes to korvel-colsplit (a "%d" read)
// and korvel-rowsplit (stream extraction) too, and all three must agree.
TEST_F(CheckCommand, ReadsTheInputAsTheProgramsDo)
{
    const std::string answer = writeFixture(dir, "answer", alongTheTop, 0644);
    const std::string nul(1, '\0');
    const std::string inputs[] = {
        "3 1 4\n",
        "3 1 4",
        "3 1 4 5\n",
        "3 1 4x",
        "3 1 4" + nul,
        "3 1 4" + std::string(5000, ' '),
        std::string(5000, ' ') + "3 1 4\n",
        "3 1 4\n" + std::string(100000, 'z'),
        "+3 +1 +4\n",
        "03 001 04\n",
        "\v3\f1\r4\t\n",
        "3 1 4.5\n",
        // Refused by all.
        "3 1\n",
        "",
        "3 1 x4\n",
        "3 1 +\n",
        "3 1 - 4\n",
        "3 1- 4\n",
        "3 " + nul + "1 4\n",
        "3 4294967297 4\n",
        "3 1 2147483648\n",
        "3 -2147483649 4\n",
        "three 1 4\n",
    };
    for (const std::string& text : inputs) {
        const std::string shown = ::testing::PrintToString(text.substr(0, 40));
        const std::string input = writeFixture(dir, "input", text, 0644);
        const bool colsplit = runProgram(programs[COLSPLIT], text).status == 0;
        ASSERT_EQ(runProgram(programs[ROWSPLIT], text).status == 0, colsplit) << "the programs differ on " << shown;
        const ProgramRun r = check(input, answer);
        if (colsplit) {
            EXPECT_EQ(r.status, 0) << shown << ": " << r.err;
            EXPECT_EQ(r.out, "korvel-crosscheck: " + answer + " holds a best path for 3 1 4 (sum 11)\n") << shown;
        } else {
            EXPECT_EQ(r.status, 2) << shown << ": " << r.out;
            EXPECT_EQ(r.err, "korvel-crosscheck: " + input + ": not an input of three integers \"N B P\"\n") << shown;
        }
    }
}

// FIFOs and pipes are files like any other, and --timeout bounds the wait
// for them: a writer that never comes, never writes enough or never closes
// cannot hold the check, which needs no more of INPUT than three integers
// and no more of ANSWER than its first fault.
TEST_F(CheckCommand, FifosAndPipesEndWithinTheTimeout)
{
    const std::string input = writeFixture(dir, "input", "3 1 4\n", 0644);
    const std::string answer = writeFixture(dir, "answer", alongTheTop, 0644);
    const std::string fifo = dir + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string late = "korvel-crosscheck: cannot read " + fifo;
    struct Case {
        const char* what;
        bool fifoIsInput;
        std::string writes; // what a writer writes into the FIFO before it holds it open; none when empty
        int status;
        std::string shown; // standard error for status 2, standard output otherwise
    };
    const Case cases[] = {
        {"an INPUT nobody writes", true, "", 2, late + ": no three integers came within the timeout of 0.5 s\n"},
        {"an ANSWER nobody writes", false, "", 2, late + ": it did not end within the timeout of 0.5 s\n"},
        {"an INPUT that stops short", true, "3 1", 2, late + ": no three integers came within the timeout of 0.5 s\n"},
        {"an INPUT held open after its three integers", true, "3 1 4\n", 0,
         "korvel-crosscheck: " + answer + " holds a best path for 3 1 4 (sum 11)\n"},
        {"an ANSWER held open after a whole answer", false, alongTheTop, 2,
         late + ": it did not end within the timeout of 0.5 s\n"},
        {"an ANSWER held open after its first fault", false, "11\n2 1\n", 1,
         "korvel-crosscheck: " + fifo + ":2: not a path: the path starts at (2, 1), not (1, 1)\n"},
    };
    for (const Case& c : cases) {
        RunOptions options;
        options.arguments = {"--colsplit",
                             programs[COLSPLIT],
                             "--check",
                             c.fifoIsInput ? fifo : input,
                             c.fifoIsInput ? answer : fifo,
                             "--timeout",
                             "0.5"};
        options.environment = {"KORVEL_THREADS", "KORVEL_SWEEP_KERNEL"};
        // Far past the check's own timeout, so that a check that never ends
        // shows as one.
        options.timeoutSeconds = 30;
        std::vector<Launch> launches = {{crosscheck, "", options}};
        if (!c.writes.empty()) {
            // It opens the FIFO, which waits for the check to open it, writes,
            // and holds it open well past the check's timeout.
            RunOptions writer;
            writer.arguments = {"-c", "exec > \"$0\"; printf %s \"$1\"; exec sleep 3", fifo, c.writes};
            writer.timeoutSeconds = 30;
            launches.push_back({"/bin/sh", "", writer});
        }
        const std::vector<ProgramRun> runs = runSideBySide(launches);
        const ProgramRun& r = runs[0];
        EXPECT_FALSE(r.timedOut) << c.what;
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.out << r.err;
        EXPECT_EQ(c.status == 2 ? r.err : r.out, c.shown) << c.what;
    }
    // The pipes of a shell's process substitution, whose writers the shell
    // hands to korvel-crosscheck as its children when it execs it: they are
    // the caller's, and one that writes only after korvel-colsplit's run
    // has ended must still be read, not taken for what a program left.
    for (const char* answerWriter : {"<(cat \"$2\")", "<(sleep 1; cat \"$2\")"}) {
        RunOptions options;
        options.arguments = {"-c", "exec \"$0\" --colsplit \"$1\" --check <(echo 3 1 4) " + std::string(answerWriter),
                             crosscheck, programs[COLSPLIT], answer};
        options.environment = {"KORVEL_THREADS", "KORVEL_SWEEP_KERNEL"};
        options.timeoutSeconds = 30;
        const ProgramRun r = runProgram("/bin/bash", "", options);
        EXPECT_EQ(r.status, 0) << answerWriter << ": " << r.out << r.err;
        EXPECT_EQ(r.out.rfind("korvel-crosscheck: /dev/fd/", 0), 0u) << answerWriter << ": " << r.out;
        EXPECT_NE(r.out.find(" holds a best path for 3 1 4 (sum 11)\n"), std::string::npos)
            << answerWriter << ": " << r.out;
    }
}

// A candidate whose grandchild leaves for a session of its own, holding the
// candidate's output or not, is judged on what the candidate printed, and
// nothing it started is left running once korvel-crosscheck has ended.
TEST_F(CandidateCommand, ACandidateWhoseGrandchildLeavesItsSessionIsJudgedOnWhatItPrinted)
{
    const std::string pids = dir + "/pids";
    const std::string note = noteProcess(pids, "$!") + "\n";
    struct Case {
        const char* what;
        std::string body;
        const char* fault; // the start of the rule broken; empty when it agrees
    };
    const Case cases[] = {
        {"holding its output, then korvel-colsplit", "setsid sleep 300 & " + note + "exec '" + programs[COLSPLIT] + "'",
         ""},
        {"its output elsewhere", "setsid sleep 300 >/dev/null 2>&1 & " + note + "exec '" + programs[ROWSPLIT] + "'",
         ""},
        {"out of a subshell that ends first", "(setsid sleep 300 & " + note + ")\nexec '" + programs[ROWSPLIT] + "'",
         ""},
        {"holding its output, then a worse path", "setsid sleep 300 & " + note + "exec '" + edgePath + "'",
         "line 1: sum below the best: the sum line says "},
    };
    for (const Case& c : cases) {
        std::remove(pids.c_str());
        const std::string standIn = script("mine", std::string(c.body) + "\n");
        RunOptions options;
        options.timeoutSeconds = 120;
        const ProgramRun r = run({"--count", "3", "--timeout", "20", "--candidate", standIn}, options);
        EXPECT_FALSE(r.timedOut) << c.what;
        if (*c.fault == '\0') {
            EXPECT_EQ(r.status, 0) << c.what << ": " << r.out << r.err;
            EXPECT_EQ(r.out, heldLine(1, 3, 1000, {MAX_CANDIDATE_N})) << c.what;
        } else {
            EXPECT_EQ(r.status, 1) << c.what << ": " << r.err;
            EXPECT_EQ(
                r.out.rfind("korvel-crosscheck: disagreement on input 1 of 3 (seed 1, max-n 1000): candidate 1 (" +
                                standIn + "): " + c.fault,
                            0),
                0u)
                << c.what << ": " << r.out.substr(0, 300);
        }
        const std::vector<ProcessId> noted = notedProcesses(pids);
        for (const ProcessId& p : noted) {
            // Killed only while it is still the process noted: its pid may
            // be another one's by now.
            if (!waitUntilGone(p)) {
                ADD_FAILURE() << c.what << ": " << p.pid << " was left running";
                kill(p.pid, SIGKILL);
            }
        }
        EXPECT_FALSE(noted.empty()) << c.what;
    }
}

} // namespace
