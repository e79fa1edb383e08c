// The report korvel-crosscheck writes for a disagreement.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "crosscheck/programs.h"
#include "crosscheck/shrink.h"

// Ready-to-paste command lines that reproduce the input in a clean shell,
// with the KORVEL_ variables set (NAME=VALUE) and every path quoted, then
// what each program printed and how it ended, long outputs cut down to their
// ends. The runs without the variables, where made, come after the four,
// and the candidates that were given the task last.
std::string describeRuns(const Task& task, const ProgramPaths& paths, const ProgramRuns& runs,
                         const std::vector<std::string>& variablesSet = {},
                         const std::vector<Candidate>& candidates = {},
                         const std::vector<ProgramRun>& candidateRuns = {});

// The report of a disagreement after its first line: the reproducing lines
// of shown, the input reported, then those of found, the input first found
// to fail, for the runs its fault names, when shrinking made shown smaller
// (found is null otherwise; index is found's, 0-based); then what the runs
// on shown printed. For a candidate's fault the four agree, and their
// answer is korvel-colsplit's, given once beside the candidate's around
// the line where the rule broke; for a fault among the four each run is
// shown as describeRuns shows it.
std::string describeFinding(const Finding& shown, const Finding* found, std::uint64_t index, const ProgramPaths& paths,
                            const std::vector<std::string>& variablesSet, const std::vector<Candidate>& candidates);

// text as one word for a POSIX shell: in single quotes, each ' as '\''.
std::string shellQuoted(const std::string& text);
