// Judging the four programs' runs on one input.
#pragma once

#include <string>
#include <vector>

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
// same bytes as the program's run under the variables.
std::string findDisagreement(const Task& task, const ProgramRuns& runs,
                             const std::vector<std::string>& variables = {});
