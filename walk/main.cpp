// korvel-slow: reads N B P and walks a best path from (1, 1) to (N, N),
// writing the best sum after the first sweep and then one flushed cell line
// per step. Writes nothing, successfully, for N outside 1 .. 1000.
#include <iostream>

#include "core/command_line.h"
#include "core/contract.h"
#include "walk/solver.h"

namespace {

constexpr const char* program = "korvel-slow";

constexpr const char* usage =
    "Usage: korvel-slow [--help | --version]\n"
    "\n"
    "Reads three integers N B P from standard input. They define an N x N grid\n"
    "whose cell (i, j) weighs ((i*B) XOR ((j+1)*B)) rem P. Writes the largest\n"
    "weight sum of a path from (1, 1) to (N, N) that moves only down or right,\n"
    "then the 2N-1 cells of one such path, one \"row column\" line each.\n"
    "\n"
    "  N       1 .. 1000, in cubic time; any other N is answered with no\n"
    "          output at all and exit status 0\n"
    "  B, P    signed 32-bit integers, P nonzero\n"
    "  Ties    down on a tie, always right along the last row: the lowest\n"
    "          best path\n"
    "  Output  the sum line after the first sweep, then every cell line\n"
    "          flushed the moment the walk reaches it\n"
    "\n"
    "Exit status:\n"
    "  0  the answer was written in full, or N was outside 1 .. 1000\n"
    "  1  the input was refused (not three signed 32-bit integers, P = 0),\n"
    "     standard input could not be read, or the answer could not be\n"
    "     written; one line on standard error says which\n"
    "  2  an argument other than --help or --version; nothing is read\n"
    "\n"
    "Environment: none is read.\n";

} // namespace

int main(int argc, char** argv)
{
    if (const int status = handleArguments(program, usage, argc, argv); status >= 0) {
        return status;
    }
    if (!readTask(program, streamReader)) {
        return 1;
    }
    // The size guard is a quiet answer, not an error, and it comes before
    // the modulus is looked at: an out-of-range N computes nothing.
    if (N < 1 || N > WALK_MAX_N) {
        return 0;
    }
    if (!admitTask(program, WALK_MAX_N)) {
        return 1;
    }
    // Once a write has failed nothing more can reach the reader, so the walk
    // stops instead of recomputing rectangles for a dead stream.
    while (walkPos.row <= N && walkPos.col <= N && std::cout) {
        walkStep();
    }
    return finishOutput(program);
}
