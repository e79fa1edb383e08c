// Runs a built program as a child process with a given standard input and
// collects what it wrote and how it ended.
#pragma once

#include <string>

struct ProgramRun {
    std::string out;
    std::string err;
    bool exited = false;   // ended through exit or a return from main
    int status = -1;       // exit status when exited
    int signal = 0;        // terminating signal otherwise
};

struct RunOptions {
    // When not empty, standard output goes to this file instead of a pipe
    // (for example /dev/full).
    std::string stdoutPath;
    // When nonzero, the child's address space is limited to this many bytes.
    unsigned long long addressSpaceLimit = 0;
};

ProgramRun runProgram(const std::string& path, const std::string& input, const RunOptions& options = {});
