// The report korvel-crosscheck writes for a disagreement.
#pragma once

#include <string>
#include <vector>

#include "crosscheck/programs.h"

// Ready-to-paste command lines that reproduce the input in a clean shell,
// with the KORVEL_ variables set (NAME=VALUE) and every path quoted, then
// what each program printed and how it ended, long outputs cut down to their
// ends. The runs without the variables, where made, come after the four,
// and the candidates that were given the task last.
std::string describeRuns(const Task& task, const ProgramPaths& paths, const ProgramRuns& runs,
                         const std::vector<std::string>& variablesSet = {},
                         const std::vector<Candidate>& candidates = {},
                         const std::vector<ProgramRun>& candidateRuns = {});

// text as one word for a POSIX shell: in single quotes, each ' as '\''.
std::string shellQuoted(const std::string& text);
