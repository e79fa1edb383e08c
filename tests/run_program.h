// Runs a built program as a child process with a given standard input and
// collects what it wrote and how it ended.
#pragma once

#include <string>
#include <vector>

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
    // When nonzero, the child's stack is limited to this many bytes.
    unsigned long long stackLimit = 0;
    // When not empty, standard input is this file (a directory, say) and
    // the input string is not used.
    std::string stdinPath;
    // Arguments after the program name.
    std::vector<std::string> arguments;
    // NAME=VALUE entries set in the child's environment, over the parent's;
    // a bare NAME removes that variable.
    std::vector<std::string> environment;
};

ProgramRun runProgram(const std::string& path, const std::string& input, const RunOptions& options = {});
