// The tests run the built programs through korvel-crosscheck's own process
// runner: runProgram, ProgramRun and RunOptions live there.
#pragma once

#include "crosscheck/process.h"
