// The command line and the main of every korvel program, written once: the
// arguments (-h or --help, --version, --list-kernels where the program has
// sweep kernels, nothing else, all decided before standard input is
// touched), the environment, the read, the solve, the write and the exit
// status. Each program gives its data and its steps.
#pragma once

#include "core/contract.h"

struct ProgramInfo {
    const char* name; // "korvel-colsplit"

    // The usage's lines about this program; a line that runs on continues
    // after "\n" and the indent of its column.
    // The admitted N and the memory a run takes, by the one measure every
    // program states: "a peak resident set of about 20 MiB at N = 65534",
    // at the largest N.
    const char* range;
    const char* ties;   // which best path is printed
    const char* output; // buffered or flushed
    // A reason for exit status 1 besides those every program has, or null.
    const char* otherFailure;

    // Reads the KORVEL_ variables and gives the thread count, or writes one
    // line and returns false; null for a program that reads none.
    bool (*readEnvironment)(const char* program, int& threads);
    // The most threads a count in KORVEL_THREADS starts, for the usage of a
    // program with readEnvironment.
    int maxThreads;
    // Writes the sweep kernels this build and CPU can run, one name a line,
    // for --list-kernels; null for a program without kernels, which refuses
    // that argument like any other. A failed write is found by finishOutput.
    void (*listKernels)();

    TaskReader reader;
    int maxN;
    // N outside 1 .. maxN is answered with no output and status 0 instead
    // of being refused.
    bool quietOutsideRange;

    // The work between the admitted input and the answer; false after one
    // line on standard error, and nothing has been written.
    bool (*solve)(const char* program, int threads);
    // Writes the answer; a failed write is found by finishOutput.
    void (*write)();
};

// Looks at the arguments after the program name. Returns -1 when there are
// none, and main goes on to read its input; otherwise the status main
// returns at once: 0 after -h or --help (the usage, on standard output),
// --version ("<program> <version>") or, for a program with listKernels,
// --list-kernels (its kernels), 1 when that text could not be written, and
// 2 after one line on standard error for any other argument.
int handleArguments(const ProgramInfo& program, int argc, char** argv);

// The whole of main: arguments, environment, read, admission, solve, write,
// and the exit status.
int runProgram(const ProgramInfo& program, int argc, char** argv);
