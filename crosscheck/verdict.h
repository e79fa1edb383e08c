// Judging the four programs' runs on one input.
#pragma once

#include <string>
#include <vector>

#include "core/task.h"
#include "crosscheck/programs.h"

// How a run ended, in words: "exit status 1", "killed by signal 6", "timed
// out", ...
std::string howItEnded(const ProgramRun& run);

// Empty when a and b are equal, otherwise the first line where they differ
// and both versions of it.
std::string firstDifference(const std::string& a, const std::string& b);

// Empty when the four runs agree on the task, otherwise a one-line account
// of the first fault found. Every program that serves N must print a valid
// answer and nothing on standard error, all their sums must be equal, and the
// two pairs that break ties alike (korvel-colsplit and korvel-dummy,
// korvel-rowsplit and korvel-slow) must print the same bytes; a program that
// does not serve N must refuse it (korvel-slow: stay silent). With
// variables in force, the runs that unsetRunFor names must be valid and the
// same bytes as the program's run under the variables. When they agree,
// best, if given, receives their sum.
std::string findDisagreement(const Task& task, const ProgramRuns& runs, const std::vector<std::string>& variables = {},
                             PathSum* best = nullptr);

// Empty when every candidate given the task ran to a normal end (exit
// status 0, within the timeout and the output limits) and printed a valid
// path whose sum is best; otherwise "candidate K (PATH): " and the first
// rule it broke, with the line of its answer where the rule broke.
// Standard error is not judged: a program of one's own may talk there.
std::string findCandidateFault(const Task& task, PathSum best, const std::vector<Candidate>& candidates,
                               const std::vector<ProgramRun>& candidateRuns);
