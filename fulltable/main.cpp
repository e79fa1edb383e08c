// korvel-dummy: reads N B P, fills the full table of best prefix sums and
// writes the best sum, then a best path walked back from (N, N). Every line
// is flushed as it is written.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <iostream>

#include "core/command_line.h"
#include "fulltable/solver.h"

namespace {

PathSum best = 0;

// Sizing comes before any output, so a refusal here leaves standard output
// empty.
bool fillTheTable(const char* name, int)
{
    if (!sizeTable()) {
        const std::int64_t bytes = std::int64_t{N + 1} * (N + 1) * std::int64_t{sizeof(PathSum)};
        std::fprintf(stderr, "%s: out of memory: the table for N = %d needs %" PRId64 " bytes\n", name, N, bytes);
        return false;
    }
    best = fillTable();
    return true;
}

void writeWalkedBackPath()
{
    std::cout << best << '\n' << flushLine;
    printPath(N, N);
}

constexpr ProgramInfo dummy = {
    .name = "korvel-dummy",
    .range = "1 .. 10001, with a table of 8*(N+1)^2 bytes: a peak resident\n"
             "          set of about 767 MiB at N = 10001",
    .ties = "steps back up whenever the entry above is at least the entry\n"
            "          to the left: the highest best path",
    .output = "every line flushed the moment it is complete",
    .otherFailure = "the table's memory could not be had",
    .readEnvironment = nullptr,
    .maxThreads = 0,
    .listKernels = nullptr,
    .reader = streamReader,
    .maxN = DUMMY_MAX_N,
    .quietOutsideRange = false,
    .solve = fillTheTable,
    .write = writeWalkedBackPath,
};

} // namespace

int main(int argc, char** argv)
{
    return runProgram(dummy, argc, argv);
}
