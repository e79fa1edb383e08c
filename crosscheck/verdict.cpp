/*
 * Turns finished runs on one input into one line of text about the first fault, where an empty
 * string means none. findDisagreement checks each program's run alone while collecting its sum,
 * then compares reruns, sums and last the output bytes, so each comparison can rely on the checks
 * before it. The agreed sum it hands out through best is what findCandidateFault then needs to
 * judge candidates. Both reject runs that were cut short through checkEnding.
 */
#include "crosscheck/verdict.h"

#include <utility>
#include <vector>

#include "crosscheck/answer.h"

namespace {

std::string name(int program)
{
    return programNames[program];
}

// A run that was cut short or never started says nothing about the task;
// it is a fault whatever the program had to do.
std::string checkEnding(const Task& task, const ProgramRun& run)
{
    if (!run.startError.empty()) {
        return run.startError;
    }
    if (run.timedOut) {
        return "did not finish before the timeout";
    }
    if (run.outputOverflow) {
        return "printed more than any answer for N = " + std::to_string(task.n);
    }
    if (run.errorOverflow) {
        return "wrote more than " + std::to_string(ERROR_LIMIT) + " bytes to standard error";
    }
    // Means only that the run was not cut short: a signal or a nonzero exit status also gets here
    // and is left to the callers.
    return "";
}

// What is wrong with one program's run, judged by what that program alone
// must do for the task.
std::string checkRun(int program, const Task& task, const ProgramRun& run, PathSum* sum)
{
    const std::string who = name(program) + ": ";
    if (const std::string fault = checkEnding(task, run); !fault.empty()) {
        return who + fault;
    }
    // Only this branch passes sum on. For a program that does not serve N it keeps the caller's 0,
    // so findDisagreement asks serves again before comparing sums.
    if (serves(program, task.n)) {
        if (!run.exited || run.status != 0) {
            return who + howItEnded(run) + " on an input it serves";
        }
        if (!run.err.empty()) {
            return who + "wrote to standard error on an input it serves";
        }
        const std::string fault = checkAnswer(run.out, task.n, task.b, task.p, sum);
        return fault.empty() ? "" : who + fault;
    }
    // Outside its range this program must exit 0 with both streams empty; the programs handled
    // below must exit 1 with a diagnostic.
    if (program == SLOW) {
        if (!run.exited || run.status != 0) {
            return who + howItEnded(run) + " where it must stay silent";
        }
        if (!run.out.empty() || !run.err.empty()) {
            return who + "wrote output for an N outside 1.." + std::to_string(programCapacity[SLOW]);
        }
        return "";
    }
    if (!run.exited || run.status != 1) {
        return who + howItEnded(run) + " on an N it must refuse";
    }
    if (!run.out.empty()) {
        return who + "wrote to standard output on an N it must refuse";
    }
    if (run.err.rfind(who, 0) != 0) {
        return who + "refused N without a diagnostic naming the program";
    }
    return "";
}

} // namespace

std::string howItEnded(const ProgramRun& run)
{
    // The reasons for stopping a run come before the signal, or a run killed at its timeout could
    // read as a plain signal death.
    if (!run.startError.empty()) {
        return "not started";
    }
    if (run.timedOut) {
        return "timed out, killed";
    }
    if (run.outputOverflow) {
        return "stopped after too much standard output";
    }
    if (run.errorOverflow) {
        return "stopped after too much standard error";
    }
    if (!run.exited) {
        return "killed by signal " + std::to_string(run.signal);
    }
    return "exit status " + std::to_string(run.status);
}

std::string firstDifference(const std::string& a, const std::string& b)
{
    if (a == b) {
        return "";
    }
    const std::vector<std::string> la = splitLines(a), lb = splitLines(b);
    std::size_t k = 0;
    while (k < la.size() && k < lb.size() && la[k] == lb[k]) {
        ++k;
    }
    auto show = [](const std::vector<std::string>& lines, std::size_t k) {
        return k < lines.size() ? "\"" + lines[k] + "\"" : std::string("nothing");
    };
    if (k == la.size() && k == lb.size()) {
        return "they differ only in the newline at the end";
    }
    return "first difference at line " + std::to_string(k + 1) + ": " + show(la, k) + " against " + show(lb, k);
}

std::string findDisagreement(const Task& task, const ProgramRuns& runs, const std::vector<std::string>& variables,
                             PathSum* best)
{
    std::array<PathSum, PROGRAM_COUNT> sums{};
    for (int q = 0; q < PROGRAM_COUNT; ++q) {
        const std::string fault = checkRun(q, task, runs[q], &sums[q]);
        if (!fault.empty()) {
            return fault;
        }
    }
    for (int q : {COLSPLIT, ROWSPLIT}) {
        const int extra = unsetRunFor(q, task.n, variables);
        if (extra < 0) {
            continue;
        }
        // This sum is not compared with the others, since the byte comparison below already ties
        // the rerun to the program's own answer.
        PathSum sum = 0;
        if (const std::string fault = checkRun(q, task, runs[extra], &sum); !fault.empty()) {
            return fault + " (run without the KORVEL_ variables)";
        }
        if (runs[extra].out != runs[q].out) {
            std::string set;
            for (const std::string& v : variables) {
                set += (set.empty() ? "" : " ") + v;
            }
            return name(q) + " with " + set + " and without the KORVEL_ variables prints different answers: " +
                   firstDifference(runs[q].out, runs[extra].out);
        }
    }
    // The first program that serves N is the reference for the rest: sums 40, 40, 41 name the
    // first and the third.
    int first = -1;
    for (int q = 0; q < PROGRAM_COUNT; ++q) {
        if (!serves(q, task.n)) {
            continue;
        }
        if (first < 0) {
            first = q;
        } else if (sums[q] != sums[first]) {
            return "best sums differ: " + name(first) + " prints " + std::to_string(sums[first]) + ", " + name(q) +
                   " prints " + std::to_string(sums[q]);
        }
    }
    // Each pair follows the same tie rule, so their outputs are the same bytes.
    for (const auto& [x, y] : {std::pair{COLSPLIT, DUMMY}, std::pair{ROWSPLIT, SLOW}}) {
        if (serves(x, task.n) && serves(y, task.n) && runs[x].out != runs[y].out) {
            return name(x) + " and " + name(y) + " print different paths: " + firstDifference(runs[x].out, runs[y].out);
        }
    }
    // When no program serves N, first is still -1 and best keeps the caller's value, as it does
    // after any fault.
    if (best && first >= 0) {
        *best = sums[first];
    }
    return "";
}

std::string findCandidateFault(const Task& task, PathSum best, const std::vector<Candidate>& candidates,
                               const std::vector<ProgramRun>& candidateRuns)
{
    // Both vectors share the index k, so candidateRuns needs an entry at the position of each
    // candidate given the task.
    for (std::size_t k = 0; k < candidates.size(); ++k) {
        if (!givenTo(candidates[k], task.n)) {
            continue;
        }
        const ProgramRun& run = candidateRuns[k];
        const std::string who = candidateName(k, candidates[k]) + ": ";
        std::string ending = checkEnding(task, run);
        if (ending.empty() && (!run.exited || run.status != 0)) {
            ending = howItEnded(run);
        }
        // The shell's own statuses for a command it cannot find or run.
        if (candidates[k].command && run.exited && (run.status == 126 || run.status == 127)) {
            // Appended to the ending found above, as in "exit status 127 (the shell found no such
            // command ...)".
            ending += run.status == 127 ? " (the shell found no such command: see its standard error)"
                                        : " (the shell could not execute the command: see its standard error)";
        }
        if (!ending.empty()) {
            return who + "run failed: " + ending;
        }
        // Only the path's validity and its sum count here, so a candidate may break ties
        // differently from the programs.
        AnswerReader reader = readAnswer(run.out, task.n, task.b, task.p, nullptr, true);
        holdToBest(reader, best);
        if (reader.fault.what != AnswerBreak::NONE) {
            return who + describeFault(reader.fault);
        }
    }
    return "";
}
