// korvel-crosscheck --check INPUT ANSWER.
#pragma once

#include <iosfwd>
#include <string>

#include "crosscheck/options.h"

// Holds the answer file to the input file's task and to korvel-colsplit's
// best sum for it, found as findProgram finds it; says on out whether it
// holds a best path, or the first rule it breaks, and on err what kept it
// from telling. Returns the exit status: 0, 1 or 2.
int checkOneAnswer(const Options& options, const std::string& selfDirectory, std::ostream& out, std::ostream& err);
