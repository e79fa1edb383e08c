// Where korvel-crosscheck finds the four programs and whether the
// candidates can be run.
#pragma once

#include <string>

#include "crosscheck/options.h"
#include "crosscheck/programs.h"

// Where program q is; returns an empty string or why it cannot be run.
// Without --bin, a program missing beside this executable is looked for
// where a build tree keeps it, in a sibling folder.
std::string findProgram(int q, const Options& options, const std::string& selfDirectory, std::string& path);

// Where each program is, and whether each candidate can be run; returns an
// empty string or what cannot be run.
std::string findPrograms(const Options& options, const std::string& selfDirectory, ProgramPaths& paths);

// The directory of the running executable, from /proc/self/exe; empty when it
// cannot be read.
std::string ownDirectory();
