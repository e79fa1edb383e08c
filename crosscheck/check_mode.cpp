/*
 * Judges one answer in two stages. The first reads the task and has korvel-colsplit solve it, and
 * that output must itself pass checkAnswer before its sum counts as the best. The second streams
 * the answer file through an AnswerReader and compares its sum with that best. A failure before
 * the verdict goes to err with status 2, so status 1 means that the answer itself broke a rule.
 */
#include "crosscheck/check_mode.h"

#include <cerrno>
#include <cstring>
#include <ostream>
#include <unistd.h>

#include "crosscheck/answer.h"
#include "crosscheck/answer_file.h"
#include "crosscheck/find_programs.h"
#include "crosscheck/process.h"
#include "crosscheck/standard_output.h"
#include "crosscheck/verdict.h"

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
    // For "-" access would look for a file of that name, so standard input is first tried when it
    // is streamed.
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
    if (reference.execError != 0) {
        return trouble(cannotRunProgram(COLSPLIT, colsplit, reference.execError));
    }
    if (!reference.startError.empty()) {
        return trouble("cannot run korvel-colsplit: " + reference.startError);
    }
    PathSum best = 0;
    // Output of a run that failed or was cut short is not parsed; howItEnded supplies the fault
    // instead, and best stays unused.
    const bool ended = reference.exited && reference.status == 0 && !reference.timedOut && !reference.outputOverflow &&
                       !reference.errorOverflow;
    const std::string fault = ended ? checkAnswer(reference.out, task.n, task.b, task.p, &best) : howItEnded(reference);
    std::string input = taskInput(task);
    input.pop_back();
    if (!fault.empty()) {
        return trouble("korvel-colsplit gave no best sum for " + input + ": " + fault);
    }

    AnswerReader reader = startAnswer(task.n, task.b, task.p);
    reader.finalNewlineOptional = true;
    // The timeout starts afresh here, so the time korvel-colsplit took is not charged to the
    // answer. A broken rule is no problem in this sense: it stays in reader.fault for the verdict.
    if (const std::string problem = streamAnswerFile(answer, timeout, reader); !problem.empty()) {
        return trouble(problem);
    }
    // Needs the finished reader. With a best of 40, valid paths summing to 38 and to 42 both end
    // in status 1, as BELOW_BEST and ABOVE_BEST.
    holdToBest(reader, best);
    errno = 0;
    if (reader.fault.what != AnswerBreak::NONE) {
        out << "korvel-crosscheck: " << fileName(answer) << ":" << reader.fault.line << ": "
            << ruleBroken(reader.fault.what) << ": " << reader.fault.detail << "\n";
        return flushed(out, err) ? 1 : 2;
    }
    out << "korvel-crosscheck: " << fileName(answer) << " holds a best path for " << input << " (sum " << best << ")\n";
    return flushed(out, err) ? 0 : 2;
}
