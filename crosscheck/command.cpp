#include "crosscheck/command.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <ostream>

#include "core/cpu_count.h"
#include "crosscheck/check_mode.h"
#include "crosscheck/find_programs.h"
#include "crosscheck/options.h"
#include "crosscheck/progress_line.h"
#include "crosscheck/report.h"
#include "crosscheck/schedule.h"
#include "crosscheck/shrink.h"
#include "crosscheck/standard_output.h"
#include "korvel/version.h"

namespace {

// Continues the line that a parsing problem began and ends it. Problems from findPrograms go
// without it, since they name the options to give themselves.
constexpr const char* tryHelp = "; try 'korvel-crosscheck --help'\n";

// The options' schedule, with the CPUs it may use and half the physical
// memory where the options leave the jobs and the budget to it.
Schedule scheduleOf(const Options& options)
{
    Schedule schedule = options.schedule;
    if (!options.jobsGiven) {
        schedule.jobs = std::min(static_cast<unsigned>(countUsableCpus()), MAX_JOBS);
    }
    if (!options.budgetGiven) {
        schedule.memoryBudget = defaultMemoryBudget();
    }
    return schedule;
}

// The first disagreement, shrunk unless the options say not to, and its
// report; the exit status.
int reportDisagreement(const Outcome& outcome, const Options& options, const Schedule& schedule,
                       const ProgramPaths& paths, std::ostream& out, std::ostream& err, bool showProgress)
{
    const std::vector<Candidate>& candidates = options.candidates;
    const Finding found{outcome.task, outcome.runs, outcome.candidateRuns, outcome.fault};
    Shrunk shrunk{found, 0, false};
    if (options.shrink) {
        // On a terminal the search shows how far it got, on the line the
        // progress line had, and leaves the line empty again.
        ShrinkingLine shrinking{err, outcome.index};
        shrunk = showProgress
                     ? shrinkFinding(paths, candidates, found, schedule.timeoutSeconds, korvelVariablesInForce(),
                                     ShrinkBound{}, std::ref(shrinking))
                     : shrinkFinding(paths, candidates, found, schedule.timeoutSeconds, korvelVariablesInForce());
        if (showProgress && shrunk.runs > 0) {
            eraseShrinkingLine(err);
        }
    }
    const Finding& shown = shrunk.smallest;
    const bool smaller = smallerTask(shown.task, found.task);
    std::string input = taskInput(found.task);
    input.pop_back();
    const std::string runs = std::to_string(shrunk.runs) + " run" + (shrunk.runs == 1 ? "" : "s") +
                             (shrunk.bounded ? ", where the bound stopped it" : "");
    errno = 0;
    out << "korvel-crosscheck: disagreement on input " << outcome.index + 1 << " of " << schedule.count << " (seed "
        << schedule.seed << ", max-n " << schedule.maxN << "): " << shown.fault << "\n";
    if (smaller) {
        std::string now = taskInput(shown.task);
        now.pop_back();
        out << "shrunk to \"" << now << "\" from \"" << input << "\" in " << runs << "; on \"" << input
            << "\": " << found.fault << "\n";
    } else if (shrunk.runs > 0) {
        out << "no smaller input shows it (" << runs << ")\n";
    }
    out << describeFinding(shown, smaller ? &found : nullptr, outcome.index, paths, korvelVariablesSet(), candidates);
    // A report nobody can read leaves the caller as unsure as any other
    // result that cannot be written.
    return flushed(out, err) ? 1 : 2;
}

// The line that says every input agreed, with how far each candidate was
// held; the exit status.
int reportAgreement(const Outcome& outcome, const Options& options, const Schedule& schedule, std::ostream& out,
                    std::ostream& err)
{
    out << "korvel-crosscheck: " << schedule.count << " input" << (schedule.count == 1 ? "" : "s") << " agreed (seed "
        << schedule.seed << ", largest N " << outcome.largestN << ")";
    for (std::size_t k = 0; k < options.candidates.size(); ++k) {
        out << (k == 0 ? "; " : ", ") << "candidate " << k + 1 << " held to " << outcome.heldTo[k];
        if (outcome.heldTo[k] > 0) {
            out << " (largest N " << outcome.largestHeld[k] << ")";
        }
    }
    out << "\n";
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
    if (options.check) {
        return checkOneAnswer(options, selfDirectory, out, err);
    }
    ProgramPaths paths;
    if (const std::string problem = findPrograms(options, selfDirectory, paths); !problem.empty()) {
        err << "korvel-crosscheck: " << problem << "\n";
        return 2;
    }
    const Schedule schedule = scheduleOf(options);
    ProgressLine line{err};
    const Outcome outcome = showProgress ? run(paths, options.candidates, schedule, std::ref(line))
                                         : run(paths, options.candidates, schedule, {});
    if (!outcome.trouble.empty()) {
        err << "korvel-crosscheck: " << outcome.trouble << "\n";
        return 2;
    }
    errno = 0;
    if (outcome.disagreement) {
        return reportDisagreement(outcome, options, schedule, paths, out, err, showProgress);
    }
    return reportAgreement(outcome, options, schedule, out, err);
}
