// The korvel-crosscheck command line.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "crosscheck/schedule.h"

// The whole korvel-crosscheck command. args excludes the program name;
// selfDirectory is where the programs are looked for when neither --bin nor
// a per-program path is given; with showProgress a progress line on err is
// rewritten in place while the inputs run; run is what runs the inputs.
// Returns the exit status: 0 all agreed, 1 a disagreement, 2 bad arguments,
// a program that cannot be run or a result that cannot be written.
int crosscheckMain(const std::vector<std::string>& args, const std::string& selfDirectory, std::ostream& out,
                   std::ostream& err, bool showProgress = false, InputChecker run = checkInputs);
