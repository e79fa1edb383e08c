// korvel-slow: reads N B P and walks a best path from (1, 1) to (N, N),
// writing the best sum after the first sweep and then one flushed cell line
// per step. Writes nothing, successfully, for N outside 1 .. 1000.
#include <iostream>

#include "core/command_line.h"
#include "walk/solver.h"

namespace {

// The walk solves and writes in one: every step recomputes the rest and
// writes its cell.
bool nothingBeforeTheWalk(const char*, int)
{
    return true;
}

// Once a write has failed nothing more can reach the reader, so the walk
// stops instead of recomputing rectangles for a dead stream.
void walkAndWrite()
{
    while (walkPos.row <= N && walkPos.col <= N && std::cout) {
        walkStep();
    }
}

constexpr ProgramInfo slow = {
    .name = "korvel-slow",
    .range = "1 .. 1000, in cubic time and fixed memory: a peak resident set\n"
             "          of about 3.3 MiB at N = 1000; any other N is answered with\n"
             "          no output at all and exit status 0",
    .ties = "down on a tie, always right along the last row: the lowest\n"
            "          best path",
    .output = "the sum line after the first sweep, then every cell line\n"
              "          flushed the moment the walk reaches it",
    .otherFailure = nullptr,
    .readEnvironment = nullptr,
    .maxThreads = 0,
    .listKernels = nullptr,
    .reader = streamReader,
    .maxN = WALK_MAX_N,
    .quietOutsideRange = true,
    .solve = nothingBeforeTheWalk,
    .write = walkAndWrite,
};

} // namespace

int main(int argc, char** argv)
{
    return runProgram(slow, argc, argv);
}
