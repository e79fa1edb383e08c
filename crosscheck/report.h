// The report korvel-crosscheck writes for a disagreement.
#pragma once

#include <string>

#include "crosscheck/programs.h"

// Ready-to-paste command lines that reproduce the input, then what each
// program printed and how it ended, long outputs cut down to their ends.
std::string describeRuns(const Task& task, const ProgramPaths& paths, const ProgramRuns& runs);
