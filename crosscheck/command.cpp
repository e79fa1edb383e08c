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
#include "crosscheck/options.h"
#include "crosscheck/report.h"
#include "crosscheck/schedule.h"
#include "crosscheck/shrink.h"
#include "crosscheck/verdict.h"
#include "korvel/version.h"

namespace {

constexpr const char* tryHelp = "; try 'korvel-crosscheck --help'\n";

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
