#include "crosscheck/command.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <ostream>
#include <unistd.h>

#include "core/cpu_count.h"
#include "crosscheck/answer_file.h"
#include "crosscheck/report.h"
#include "crosscheck/schedule.h"
#include "crosscheck/shrink.h"
#include "crosscheck/verdict.h"
#include "korvel/version.h"

namespace {

constexpr const char* tryHelp = "; try 'korvel-crosscheck --help'\n";

struct Options {
    Schedule schedule;
    bool jobsGiven = false;
    bool budgetGiven = false;
    std::string bin;
    ProgramPaths paths;  // per-program overrides, empty when not given
    std::vector<Candidate> candidates;
    // --check INPUT ANSWER: one answer held to the task instead of a run.
    bool check = false;
    std::string checkInput;
    std::string checkAnswer;
    bool shrink = true;
    std::vector<std::string> given;  // the options given that take part in a run, in order
    bool help = false;
    bool version = false;
};

std::string usage()
{
    const std::string slowMax = std::to_string(programCapacity[SLOW]);
    const std::string candidateMax = std::to_string(MAX_CANDIDATE_N);
    return "Usage: korvel-crosscheck [OPTION]...\n"
           "\n"
           "Runs korvel-colsplit, korvel-rowsplit, korvel-dummy and korvel-slow side by side\n"
           "on C random inputs \"N B P\" drawn from seed S and stops at the first input on\n"
           "which they disagree. They agree when each prints a path of 2N-1 cells from\n"
           "(1, 1) to (N, N) by single down or right steps whose weights add up to its sum\n"
           "line, all sums are equal, korvel-colsplit prints exactly what korvel-dummy\n"
           "prints and korvel-rowsplit exactly what korvel-slow prints; a program must\n"
           "refuse an N above its capacity (korvel-slow, above " + slowMax + ": print nothing and\n"
           "exit 0). A program that runs past the timeout, or prints more than any answer\n"
           "for N, is stopped with everything it started, and that is a disagreement too.\n"
           "The inputs, and the report, are the same for a seed whatever J and the budget:\n"
           "the first disagreement in input order is reported. On a terminal a progress\n"
           "line on standard error shows the inputs done, the rate, the time and the\n"
           "largest N so far; the last line names the largest N checked.\n"
           "\n"
           "A program of your own given with --candidate runs beside the four on each\n"
           "input and agrees when it ends with exit status 0 within the same bounds and\n"
           "prints a valid path whose sum is the best sum the four agree on: any best\n"
           "path will do. Its standard error is not judged. A disagreement names the\n"
           "candidate and the rule it broke (wrong sum line, malformed cell line, not a\n"
           "path, weights do not add up, sum below the best, run failed) with the line of\n"
           "its answer; the last line says how many inputs each candidate was held to.\n"
           "A candidate is an executable file (a script needs a #! line), or with\n"
           "--candidate-command a command line run through /bin/sh -c; either may leave\n"
           "the newline off its answer's last line. With --check the command holds one\n"
           "answer file to the task instead.\n"
           "\n"
           "On a disagreement it looks for a smaller input that shows the same kind of\n"
           "fault (the same candidate breaking the same rule, the same program at fault,\n"
           "or the same pair differing): the smallest N, then P and B toward small\n"
           "values, in at most " + std::to_string(SHRINK_RUNS) + " runs or " +
           std::to_string(static_cast<int>(SHRINK_SECONDS)) + " s, whichever ends first. It reports that input\n"
           "first and the one first found after it; a candidate's answer is shown beside\n"
           "korvel-colsplit's around the line where the rule broke. The same input\n"
           "shrinks to the same one on every machine and for every J, unless the " +
           std::to_string(static_cast<int>(SHRINK_SECONDS)) + " s\n"
           "end it first.\n"
           "\n"
           "Options:\n"
           "  --seed S      seed of the std::mt19937_64 that draws the inputs (default 1)\n"
           "  --count C     number of inputs, at least 1 (default 300)\n"
           "  --max-n M     largest N drawn, 1.." + std::to_string(MAX_DRAWN_N) + ", or up to " + candidateMax +
           " with --candidate,\n"
           "                where korvel-colsplit alone serves N above " + std::to_string(DUMMY_MAX_N) + " (default 1000)\n"
           "  --jobs J      inputs run at once, 1.." + std::to_string(MAX_JOBS) + " (default: the CPUs it may use;\n"
           "                fewer where descriptors, processes or threads run short)\n"
           "  --memory-budget BYTES\n"
           "                memory the running inputs may take together, a number with an\n"
           "                optional K, M or G (default: half the physical memory). An input\n"
           "                is counted at korvel-dummy's table, 8(N+1)^2 bytes, plus 64 MiB;\n"
           "                fewer than J inputs run while the next one would exceed the\n"
           "                budget, and an input that alone exceeds it runs by itself\n"
           "  --timeout SECONDS\n"
           "                seconds each input may take (default 30 + 3N/1000: 33 s at\n"
           "                N = 1000, 60 s at N = 10000)\n"
           "  --bin DIR     directory holding the four programs (default: the directory of\n"
           "                this executable, where cmake --install puts them all; in a build\n"
           "                tree ../colsplit/korvel-colsplit, ../rowsplit/korvel-rowsplit,\n"
           "                ../fulltable/korvel-dummy and ../walk/korvel-slow from there)\n"
           "  --colsplit PATH, --rowsplit PATH, --dummy PATH, --slow PATH\n"
           "                one program's path, overriding --bin\n"
           "  --candidate PATH[:MAXN]\n"
           "                a program of your own, run on every input up to N = MAXN\n"
           "                (default: every input); up to " + std::to_string(MAX_CANDIDATES) + " of them. The text\n"
           "                after PATH's last ':' is MAXN when it is all digits, 1.." + candidateMax + ";\n"
           "                a ':' at the end is taken off, so 'run:2:' names the file\n"
           "                run:2 with no MAXN\n"
           "  --candidate-command COMMAND[:MAXN]\n"
           "                a command line of your own, run through /bin/sh -c in a process\n"
           "                group of its own under the same timeout, limits and signals as\n"
           "                a file: --candidate-command 'python3 mine.py:1000'. MAXN as for\n"
           "                --candidate; the two count together\n"
           "  --no-shrink   report the first input that disagrees, without looking for a\n"
           "                smaller one\n"
           "  --check INPUT ANSWER\n"
           "                hold the answer in file ANSWER to the input \"N B P\" in file\n"
           "                INPUT (N up to " + candidateMax + "): a valid path whose sum is the best\n"
           "                sum of korvel-colsplit, found as --bin finds it; the answer is\n"
           "                read as it streams in. Either may be '-', standard input, but\n"
           "                not both. Goes with --bin, --colsplit and --timeout only\n"
           "  -h, --help    print this text and exit\n"
           "  --version     print the version and exit\n"
           "  --            end of the options\n"
           "\n" +
           inputDistribution() +
           "\n"
           "Environment:\n"
           "  The programs inherit the environment. KORVEL_THREADS other than empty or 1,\n"
           "  and KORVEL_SWEEP_KERNEL other than empty or auto, are in force: then one\n"
           "  input in " + std::to_string(LARGE_SHARE) + " is a grid of N = " + std::to_string(LARGE_FROM) + ".." +
           std::to_string(MAX_DRAWN_N) + " and one in " + std::to_string(LARGE_SHARE) + " of N = " +
           std::to_string(MAX_DRAWN_N + 1) + ".." + std::to_string(LARGEST_DRAWN_N) + ",\n"
           "  on which korvel-colsplit and korvel-rowsplit share their sweeps among\n"
           "  threads, and where korvel-slow (or korvel-dummy) does not serve N,\n"
           "  korvel-rowsplit (or korvel-colsplit) runs a second time without the KORVEL_\n"
           "  variables and must print the same bytes.\n"
           "  The reproducing lines of a report set every KORVEL_ variable that is set.\n"
           "\n"
           "Exit status:\n"
           "  0  every input agreed; with --check, the answer is a best path\n"
           "  1  a disagreement: the input, command lines that reproduce it and what each\n"
           "     program printed are written to standard output; with --check, one line\n"
           "     ANSWER:LINE: RULE: WHAT names the first rule the answer breaks\n"
           "  2  bad arguments, a program that cannot be run (not there, exec refuses it,\n"
           "     or no descriptors or processes are left to start it), a file of --check\n"
           "     that cannot be read or an INPUT that is no input, or a result that\n"
           "     cannot be written\n"
           "\n"
           "Examples:\n"
           "  korvel-crosscheck --seed 7 --count 100\n"
           "                100 inputs of seed 7, the same inputs on every machine\n"
           "  KORVEL_THREADS=4 korvel-crosscheck --count 40\n"
           "                the four with threads, on large grids too\n"
           "  korvel-crosscheck --count 1000 --candidate ./mine:10000\n"
           "                ./mine beside the four on 1000 inputs, none above N = 10000\n"
           "  korvel-crosscheck --max-n 65534 --candidate ./mine --candidate ./other:5000\n"
           "                two candidates, on inputs up to N = 65534 for ./mine\n"
           "  korvel-crosscheck --count 1000 --candidate-command 'python3 ./mine.py'\n"
           "                a script beside the four, run as its own shell would run it\n"
           "  korvel-crosscheck --check input.txt answer.txt\n"
           "                whether answer.txt, what ./mine printed for input.txt, is a\n"
           "                best path for it\n"
           "  ./mine < input.txt | korvel-crosscheck --check input.txt -\n"
           "                the same, with the answer on standard input\n";
}

bool parseUnsigned(const std::string& text, std::uint64_t& value)
{
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return false;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc{} && ptr == end;
}

bool parseBytes(std::string text, unsigned long long& value)
{
    unsigned shift = 0;
    if (!text.empty()) {
        const char unit = static_cast<char>(std::toupper(static_cast<unsigned char>(text.back())));
        shift = unit == 'K' ? 10 : unit == 'M' ? 20 : unit == 'G' ? 30 : 0;
        if (shift != 0) text.pop_back();
    }
    std::uint64_t number = 0;
    if (!parseUnsigned(text, number) || number == 0 || number > (UINT64_MAX >> shift)) return false;
    value = number << shift;
    return true;
}

bool parseSeconds(const std::string& text, double& value)
{
    // Digits with at most one point: no sign, exponent, inf or nan.
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos ||
        text.find('.') != text.rfind('.') || text == ".") {
        return false;
    }
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc{} && ptr == text.data() + text.size() && value > 0 && value <= MAX_TIMEOUT_SECONDS;
}

std::string maxNRange(bool withCandidates, const std::string& value)
{
    return "--max-n takes an integer in 1.." + std::to_string(MAX_DRAWN_N) +
           (withCandidates ? ", or up to " + std::to_string(MAX_CANDIDATE_N) + " with --candidate" : "") +
           ", not '" + value + "'";
}

// PATH or PATH:MAXN. A path may hold ':' itself, so the text after the last
// ':' is MAXN only when it is all digits; a ':' at the end is taken off and
// states no MAXN, which is how a path that ends in ':' and digits is given.
// A command line follows the same rule, since it may hold ':' as well.
std::string parseCandidate(const std::string& value, bool command, Candidate& candidate)
{
    candidate = Candidate{value, MAX_CANDIDATE_N, command};
    const std::string option = command ? "--candidate-command" : "--candidate";
    const std::string what = command ? "command" : "path";
    const std::size_t colon = value.rfind(':');
    if (colon == std::string::npos) return "";
    const std::string tail = value.substr(colon + 1);
    if (!tail.empty() && tail.find_first_not_of("0123456789") != std::string::npos) return "";
    candidate.path = value.substr(0, colon);
    if (candidate.path.empty()) return option + " needs a non-empty " + what;
    if (tail.empty()) return "";
    std::uint64_t number = 0;
    if (!parseUnsigned(tail, number) || number < 1 || number > MAX_CANDIDATE_N) {
        return option + "'s largest N after the last ':' is an integer in 1.." + std::to_string(MAX_CANDIDATE_N) +
               ", not '" + tail + "' (end the " + what + " with ':' if it holds no largest N)";
    }
    candidate.maxN = static_cast<int>(number);
    return "";
}

// Fills options from the arguments; returns an empty string or what is wrong.
std::string parseArguments(const std::vector<std::string>& args, Options& options)
{
    // Whether --max-n may go past the programs' inputs: known before the
    // options are read, so that a bad value is reported where it stands.
    bool withCandidates = false;
    for (const std::string& arg : args) {
        if (arg == "--") break;
        withCandidates = withCandidates || arg == "--candidate" || arg.rfind("--candidate=", 0) == 0 ||
                         arg == "--candidate-command" || arg.rfind("--candidate-command=", 0) == 0;
    }
    for (std::size_t k = 0; k < args.size(); ++k) {
        std::string flag = args[k];
        if (flag == "--") {
            if (k + 1 < args.size()) return "unexpected argument '" + args[k + 1] + "'";
            break;
        }
        if (flag == "--help" || flag == "-h") {
            options.help = true;
            continue;
        }
        if (flag == "--version") {
            options.version = true;
            continue;
        }
        if (flag == "--no-shrink") {
            options.shrink = false;
            options.given.push_back(flag);
            continue;
        }
        std::string value;
        bool hasValue = false;
        if (const std::size_t eq = flag.find('='); flag.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = flag.substr(eq + 1);
            flag = flag.substr(0, eq);
            hasValue = true;
        }
        int program = -1;
        for (int q = 0; q < PROGRAM_COUNT; ++q) {
            if (flag == "--" + shortName(q)) program = q;
        }
        static const char* const valued[] = {"--seed",      "--count",  "--max-n",
                                             "--bin",       "--jobs",   "--memory-budget",
                                             "--timeout",   "--check",  "--candidate",
                                             "--candidate-command"};
        if (program < 0 && std::find(std::begin(valued), std::end(valued), flag) == std::end(valued)) {
            return (flag.rfind("-", 0) == 0 ? "unknown option '" : "unexpected argument '") + args[k] + "'";
        }
        if (!hasValue) {
            if (k + 1 >= args.size()) return flag + (flag == "--check" ? " needs an input and an answer" : " needs a value");
            value = args[++k];
        }
        options.given.push_back(flag);
        std::uint64_t number = 0;
        Schedule& s = options.schedule;
        if (flag == "--seed") {
            if (!parseUnsigned(value, number)) return "--seed takes an unsigned 64-bit integer, not '" + value + "'";
            s.seed = number;
        } else if (flag == "--count") {
            if (!parseUnsigned(value, number) || number == 0) {
                return "--count takes a positive integer, not '" + value + "'";
            }
            s.count = number;
        } else if (flag == "--max-n") {
            const int largest = withCandidates ? MAX_CANDIDATE_N : MAX_DRAWN_N;
            if (!parseUnsigned(value, number) || number < 1 || number > static_cast<std::uint64_t>(largest)) {
                return maxNRange(withCandidates, value);
            }
            s.maxN = static_cast<int>(number);
        } else if (flag == "--jobs") {
            if (!parseUnsigned(value, number) || number < 1 || number > MAX_JOBS) {
                return "--jobs takes an integer in 1.." + std::to_string(MAX_JOBS) + ", not '" + value + "'";
            }
            s.jobs = static_cast<unsigned>(number);
            options.jobsGiven = true;
        } else if (flag == "--memory-budget") {
            if (!parseBytes(value, s.memoryBudget)) {
                return "--memory-budget takes a positive number of bytes with an optional K, M or G, not '" + value +
                       "'";
            }
            options.budgetGiven = true;
        } else if (flag == "--timeout") {
            if (!parseSeconds(value, s.timeoutSeconds)) {
                return "--timeout takes a positive number of seconds, not '" + value + "'";
            }
        } else if (flag == "--check") {
            if (k + 1 >= args.size()) return "--check needs an input and an answer";
            options.check = true;
            options.checkInput = value;
            options.checkAnswer = args[++k];
            if (options.checkInput.empty() || options.checkAnswer.empty()) return "--check needs two non-empty paths";
            if (options.checkInput == "-" && options.checkAnswer == "-") {
                return "--check reads standard input ('-') as INPUT or as ANSWER, not as both";
            }
        } else if (value.empty()) {
            return flag + (flag == "--candidate-command" ? " needs a non-empty command" : " needs a non-empty path");
        } else if (flag == "--candidate" || flag == "--candidate-command") {
            if (options.candidates.size() == MAX_CANDIDATES) {
                const bool files = flag == "--candidate" &&
                                   std::none_of(options.candidates.begin(), options.candidates.end(),
                                                [](const Candidate& c) { return c.command; });
                return (files ? "--candidate" : "--candidate and --candidate-command") +
                       std::string(" may be given at most ") + std::to_string(MAX_CANDIDATES) +
                       (files ? " times" : " times together");
            }
            Candidate candidate;
            if (const std::string problem = parseCandidate(value, flag == "--candidate-command", candidate);
                !problem.empty()) {
                return problem;
            }
            options.candidates.push_back(candidate);
        } else if (flag == "--bin") {
            options.bin = value;
        } else {
            options.paths[program] = value;
        }
    }
    // A value that only looked like --candidate (a path named so) let a
    // larger --max-n through.
    if (options.schedule.maxN > MAX_DRAWN_N && options.candidates.empty()) {
        return maxNRange(false, std::to_string(options.schedule.maxN));
    }
    if (options.check) {
        for (const std::string& flag : options.given) {
            if (flag != "--check" && flag != "--bin" && flag != "--colsplit" && flag != "--timeout") {
                return "--check goes with --bin, --colsplit and --timeout only, not " + flag;
            }
        }
    }
    return "";
}

// Where program q is; returns an empty string or why it cannot be run.
// Without --bin, a program missing beside this executable is looked for
// where a build tree keeps it, in a sibling folder.
std::string findProgram(int q, const Options& options, const std::string& selfDirectory, std::string& path)
{
    static const char* const buildFolder[PROGRAM_COUNT] = {"colsplit", "rowsplit", "fulltable", "walk"};
    const std::string dir = options.bin.empty() ? selfDirectory : options.bin;
    const std::string name = programNames[q];
    if (!options.paths[q].empty()) {
        path = options.paths[q];
    } else if (!dir.empty()) {
        path = dir + "/" + name;
        const std::string built = dir + "/../" + buildFolder[q] + "/" + name;
        if (options.bin.empty() && access(path.c_str(), X_OK) != 0 && access(built.c_str(), X_OK) == 0) {
            path = built;
        }
    } else {
        return "cannot tell where " + name + " is: give --bin DIR or --" + shortName(q) + " PATH";
    }
    if (access(path.c_str(), X_OK) != 0) return cannotRunProgram(q, path, errno);
    return "";
}

// Where each program is, and whether each candidate can be run; returns an
// empty string or what cannot be run.
std::string findPrograms(const Options& options, const std::string& selfDirectory, ProgramPaths& paths)
{
    for (int q = 0; q < PROGRAM_COUNT; ++q) {
        if (const std::string problem = findProgram(q, options, selfDirectory, paths[q]); !problem.empty()) {
            return problem;
        }
    }
    for (std::size_t k = 0; k < options.candidates.size(); ++k) {
        const Candidate& c = options.candidates[k];
        // A command line is the shell's to find; what it cannot run shows
        // in its exit status.
        if (!c.command && access(c.path.c_str(), X_OK) != 0) return cannotRunCandidate(k, c, errno);
    }
    return "";
}

// The progress line, rewritten in place: back to the line's start, the
// text, then the rest of the old line erased. Gone again after the last
// input, so that the result starts on a clean line.
struct ProgressLine {
    std::ostream& err;
    std::chrono::steady_clock::time_point lastShown{};

    void operator()(const Progress& p)
    {
        if (p.last) {
            err << "\r\033[K" << std::flush;
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        if (p.done > 0 && now - lastShown < std::chrono::milliseconds(100)) return;
        lastShown = now;
        const long seconds = static_cast<long>(p.elapsed);
        char line[160];
        std::snprintf(line, sizeof line, "korvel-crosscheck: %llu/%llu inputs, %.1f/s, %ld:%02ld elapsed, largest N %d",
                      static_cast<unsigned long long>(p.done), static_cast<unsigned long long>(p.total),
                      p.elapsed > 0 ? static_cast<double>(p.done) / p.elapsed : 0.0, seconds / 60, seconds % 60,
                      p.largestN);
        err << "\r" << line << "\033[K" << std::flush;
    }
};

// Flushes the result; on failure says so, since the caller learns nothing.
// A long text may have failed on its way in already, and errno then tells
// why, so the caller clears errno before writing.
bool flushed(std::ostream& out, std::ostream& err)
{
    if (out) {
        errno = 0;
        out.flush();
    }
    if (out) return true;
    const int error = errno;
    err << "korvel-crosscheck: writing standard output failed" << (error != 0 ? ": " : "")
        << (error != 0 ? std::strerror(error) : "") << "\n"
        << std::flush;
    return false;
}

// --check: the answer file held to the input file's task and to
// korvel-colsplit's best sum for it.
int checkOneAnswer(const Options& options, const std::string& selfDirectory, std::ostream& out, std::ostream& err)
{
    auto trouble = [&err](const std::string& problem) {
        err << "korvel-crosscheck: " << problem << "\n";
        return 2;
    };
    // Each step has the timeout: before N is known, the default for the
    // smallest grid.
    const double given = options.schedule.timeoutSeconds;
    Task task{};
    const double inputTimeout = given > 0 ? given : defaultTimeout(0);
    if (const std::string problem = readTaskFile(options.checkInput, MAX_CANDIDATE_N, inputTimeout, task);
        !problem.empty()) {
        return trouble(problem);
    }
    const double timeout = given > 0 ? given : defaultTimeout(task.n);
    const std::string& answer = options.checkAnswer;
    // Found out before korvel-colsplit spends its time on a large grid.
    if (answer != "-" && access(answer.c_str(), R_OK) != 0) {
        return trouble("cannot read " + answer + ": " + std::strerror(errno));
    }
    std::string colsplit;
    if (const std::string problem = findProgram(COLSPLIT, options, selfDirectory, colsplit); !problem.empty()) {
        return trouble(problem);
    }
    RunOptions bounds;
    bounds.timeoutSeconds = timeout;
    bounds.outputLimit = outputLimitFor(task.n);
    bounds.errorLimit = ERROR_LIMIT;
    const ProgramRun reference = runProgram(colsplit, taskInput(task), bounds);
    if (reference.execError != 0) return trouble(cannotRunProgram(COLSPLIT, colsplit, reference.execError));
    if (!reference.startError.empty()) return trouble("cannot run korvel-colsplit: " + reference.startError);
    PathSum best = 0;
    const bool ended = reference.exited && reference.status == 0 && !reference.timedOut &&
                       !reference.outputOverflow && !reference.errorOverflow;
    const std::string fault = ended ? checkAnswer(reference.out, task.n, task.b, task.p, &best) : howItEnded(reference);
    std::string input = taskInput(task);
    input.pop_back();
    if (!fault.empty()) return trouble("korvel-colsplit gave no best sum for " + input + ": " + fault);

    AnswerReader reader = startAnswer(task.n, task.b, task.p);
    reader.finalNewlineOptional = true;
    if (const std::string problem = streamAnswerFile(answer, timeout, reader); !problem.empty()) {
        return trouble(problem);
    }
    holdToBest(reader, best);
    errno = 0;
    if (reader.fault.what != AnswerBreak::NONE) {
        out << "korvel-crosscheck: " << fileName(answer) << ":" << reader.fault.line << ": "
            << ruleBroken(reader.fault.what) << ": " << reader.fault.detail << "\n";
        return flushed(out, err) ? 1 : 2;
    }
    out << "korvel-crosscheck: " << fileName(answer) << " holds a best path for " << input << " (sum " << best
        << ")\n";
    return flushed(out, err) ? 0 : 2;
}

} // namespace

int crosscheckMain(const std::vector<std::string>& args, const std::string& selfDirectory, std::ostream& out,
                   std::ostream& err, bool showProgress, InputChecker run)
{
    Options options;
    if (const std::string problem = parseArguments(args, options); !problem.empty()) {
        err << "korvel-crosscheck: " << problem << tryHelp;
        return 2;
    }
    if (options.help || options.version) {
        errno = 0;
        out << (options.help ? usage() : "korvel-crosscheck " KORVEL_VERSION "\n");
        return flushed(out, err) ? 0 : 2;
    }
    if (options.check) return checkOneAnswer(options, selfDirectory, out, err);
    ProgramPaths paths;
    if (const std::string problem = findPrograms(options, selfDirectory, paths); !problem.empty()) {
        err << "korvel-crosscheck: " << problem << "\n";
        return 2;
    }
    Schedule schedule = options.schedule;
    if (!options.jobsGiven) schedule.jobs = std::min(static_cast<unsigned>(countUsableCpus()), MAX_JOBS);
    if (!options.budgetGiven) schedule.memoryBudget = defaultMemoryBudget();

    ProgressLine line{err};
    const std::vector<Candidate>& candidates = options.candidates;
    const Outcome outcome = showProgress ? run(paths, candidates, schedule, std::ref(line))
                                         : run(paths, candidates, schedule, {});
    if (!outcome.trouble.empty()) {
        err << "korvel-crosscheck: " << outcome.trouble << "\n";
        return 2;
    }
    errno = 0;
    if (outcome.disagreement) {
        const Finding found{outcome.task, outcome.runs, outcome.candidateRuns, outcome.fault};
        Shrunk shrunk{found, 0, false};
        if (options.shrink) {
            // On a terminal the search shows how far it got, on the line the
            // progress line had, and leaves the line empty again.
            std::chrono::steady_clock::time_point lastShown{};
            auto shrinking = [&](const Shrunk& so) {
                const auto now = std::chrono::steady_clock::now();
                if (now - lastShown < std::chrono::milliseconds(100)) return;
                lastShown = now;
                std::string at = taskInput(so.smallest.task);
                at.pop_back();
                err << "\rkorvel-crosscheck: shrinking input " << outcome.index + 1 << ": " << so.runs
                    << (so.runs == 1 ? " run" : " runs") << ", at " << at << "\033[K" << std::flush;
            };
            shrunk = showProgress ? shrinkFinding(paths, candidates, found, schedule.timeoutSeconds,
                                                  korvelVariablesInForce(), ShrinkBound{}, shrinking)
                                  : shrinkFinding(paths, candidates, found, schedule.timeoutSeconds,
                                                  korvelVariablesInForce());
            if (showProgress && shrunk.runs > 0) err << "\r\033[K" << std::flush;
        }
        const Finding& shown = shrunk.smallest;
        const bool smaller = smallerTask(shown.task, found.task);
        std::string input = taskInput(found.task);
        input.pop_back();
        const std::string runs = std::to_string(shrunk.runs) + " run" + (shrunk.runs == 1 ? "" : "s") +
                                 (shrunk.bounded ? ", where the bound stopped it" : "");
        errno = 0;
        out << "korvel-crosscheck: disagreement on input " << outcome.index + 1 << " of " << schedule.count
            << " (seed " << schedule.seed << ", max-n " << schedule.maxN << "): " << shown.fault << "\n";
        if (smaller) {
            std::string now = taskInput(shown.task);
            now.pop_back();
            out << "shrunk to \"" << now << "\" from \"" << input << "\" in " << runs << "; on \"" << input
                << "\": " << found.fault << "\n";
        } else if (shrunk.runs > 0) {
            out << "no smaller input shows it (" << runs << ")\n";
        }
        out << describeFinding(shown, smaller ? &found : nullptr, outcome.index, paths, korvelVariablesSet(),
                               candidates);
        // A report nobody can read leaves the caller as unsure as any
        // other result that cannot be written.
        return flushed(out, err) ? 1 : 2;
    }
    out << "korvel-crosscheck: " << schedule.count << " input" << (schedule.count == 1 ? "" : "s")
        << " agreed (seed " << schedule.seed << ", largest N " << outcome.largestN << ")";
    for (std::size_t k = 0; k < candidates.size(); ++k) {
        out << (k == 0 ? "; " : ", ") << "candidate " << k + 1 << " held to " << outcome.heldTo[k];
        if (outcome.heldTo[k] > 0) out << " (largest N " << outcome.largestHeld[k] << ")";
    }
    out << "\n";
    return flushed(out, err) ? 0 : 2;
}

std::string ownDirectory()
{
    char buffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return "";
    const std::string path(buffer, static_cast<std::size_t>(n));
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return "";
    return slash == 0 ? "/" : path.substr(0, slash);
}
