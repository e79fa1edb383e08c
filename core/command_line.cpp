#include "core/command_line.h"

#include <cstdio>
#include <cstring>

#include "core/task.h"
#include "korvel/version.h"

namespace {

bool isHelp(const char* argument)
{
    return std::strcmp(argument, "-h") == 0 || std::strcmp(argument, "--help") == 0;
}

bool isVersion(const char* argument)
{
    return std::strcmp(argument, "--version") == 0;
}

// The usage in the shape that man page generators read: the usage line, a
// description, then sections headed by a line that ends in a colon.
void writeUsage(const ProgramInfo& program)
{
    std::printf("Usage: %s [OPTION]...\n"
                "\n"
                "Reads three integers N B P from standard input. They define an N x N grid\n"
                "whose cell (i, j) weighs ((i*B) XOR ((j+1)*B)) rem P. Writes the largest\n"
                "weight sum of a path from (1, 1) to (N, N) that moves only down or right,\n"
                "then the 2N-1 cells of one such path, one \"row column\" line each.\n"
                "\n"
                "  N       %s\n"
                "  B, P    signed 32-bit integers, P nonzero\n"
                "  Ties    %s\n"
                "  Output  %s\n"
                "\n"
                "Options:\n"
                "  -h, --help     print this help and exit\n"
                "      --version  print the version and exit\n"
                "\n"
                "Environment:\n",
                program.name, program.range, program.ties, program.output);
    if (program.readEnvironment != nullptr) {
        std::fputs("  KORVEL_SWEEP_KERNEL  auto (the default, also when unset or empty),\n"
                   "                       plain, portable, avx2 or avx512: the sweep kernel;\n"
                   "                       every kernel gives the same output, and one this\n"
                   "                       CPU cannot run is refused\n"
                   "  KORVEL_THREADS       1 (the default, also when unset or empty), a\n"
                   "                       positive number of threads (at most 256 start),\n"
                   "                       or all: one per hardware thread; every count\n"
                   "                       gives the same output, and any other value is\n"
                   "                       refused\n",
                   stdout);
    } else {
        std::fputs("  none is read\n", stdout);
    }
    std::printf("\n"
                "Exit status:\n"
                "  0  %s\n"
                "  1  %s\n"
                "  2  an argument other than -h, --help or --version; nothing is read\n",
                program.success, program.failures);
}

} // namespace

int handleArguments(const ProgramInfo& program, int argc, char** argv)
{
    // Every argument is looked at before any is acted on, so that a typo
    // next to --help is still reported rather than hidden by the usage.
    const char* request = nullptr;
    for (int k = 1; k < argc; ++k) {
        if (!isHelp(argv[k]) && !isVersion(argv[k])) {
            std::fprintf(stderr, "%s: unexpected argument '%s'; try '%s --help'\n", program.name, argv[k],
                         program.name);
            return 2;
        }
        if (request == nullptr) {
            request = argv[k];
        }
    }
    if (request == nullptr) {
        return -1;
    }
    if (isHelp(request)) {
        writeUsage(program);
    } else {
        std::printf("%s %s\n", program.name, KORVEL_VERSION);
    }
    return finishOutput(program.name);
}

int runProgram(const ProgramInfo& program, int argc, char** argv)
{
    if (const int status = handleArguments(program, argc, argv); status >= 0) {
        return status;
    }
    int threads = 1;
    if (program.readEnvironment != nullptr && !program.readEnvironment(program.name, threads)) {
        return 1;
    }
    if (!readTask(program.name, program.reader)) {
        return 1;
    }
    // The quiet guard is an answer, not an error, and it comes before the
    // modulus is looked at: an out-of-range N computes nothing.
    if (program.quietOutsideRange && (N < 1 || N > program.maxN)) {
        return 0;
    }
    if (!admitTask(program.name, program.maxN) || !program.solve(program.name, threads)) {
        return 1;
    }
    program.write();
    return finishOutput(program.name);
}
