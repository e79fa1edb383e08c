// korvel-rowsplit: reads N B P, has the row-split solver find the best sum
// and a best path, and writes the sum, then the path. Every line is flushed
// as soon as it is complete.
#include <iostream>

#include "core/command_line.h"
#include "core/contract.h"
#include "core/thread_team.h"
#include "core/strip_sweep.h"
#include "rowsplit/solver.h"

namespace {

constexpr const char* program = "korvel-rowsplit";

constexpr const char* usage =
    "Usage: korvel-rowsplit [--help | --version]\n"
    "\n"
    "Reads three integers N B P from standard input. They define an N x N grid\n"
    "whose cell (i, j) weighs ((i*B) XOR ((j+1)*B)) rem P. Writes the largest\n"
    "weight sum of a path from (1, 1) to (N, N) that moves only down or right,\n"
    "then the 2N-1 cells of one such path, one \"row column\" line each.\n"
    "\n"
    "  N       1 .. 10000, in fixed memory (about 352 KiB)\n"
    "  B, P    signed 32-bit integers, P nonzero\n"
    "  Ties    the best path whose cell on every anti-diagonal is lowest\n"
    "          (the smallest crossing column at every split)\n"
    "  Output  every line flushed the moment it is complete\n"
    "\n"
    "Exit status:\n"
    "  0  the answer was written in full\n"
    "  1  the input was refused (not three signed 32-bit integers, N outside\n"
    "     the range, P = 0), standard input could not be read, the answer\n"
    "     could not be written, or an environment variable has a bad value;\n"
    "     one line on standard error says which\n"
    "  2  an argument other than --help or --version; nothing is read\n"
    "\n"
    "Environment:\n"
    "  KORVEL_SWEEP_KERNEL  auto (the default, also when unset or empty),\n"
    "                       plain, portable, avx2 or avx512: the sweep kernel;\n"
    "                       every kernel gives the same output, and one this\n"
    "                       CPU cannot run is refused\n"
    "  KORVEL_THREADS       1 (the default, also when unset or empty), a\n"
    "                       positive number of threads (at most 256 start),\n"
    "                       or all: one per hardware thread; every count\n"
    "                       gives the same output, and any other value is\n"
    "                       refused\n";

} // namespace

// std::cout stays synchronised with stdio, so a write that fails through the
// stream is seen by finishOutput.
int main(int argc, char** argv)
{
    if (const int status = handleArguments(program, usage, argc, argv); status >= 0) {
        return status;
    }
    int threads = 1;
    if (!readThreadCount(program, threads)) {
        return 1;
    }
    if (!applySweepKernelChoice(program) || !readTask(program, streamReader) ||
        !admitTask(program, ROWSPLIT_MAX_N)) {
        return 1;
    }
    startTeam(threads);
    const PathSum best = solveRows(1, N, 1, N);
    stopTeam();
    writeSum(best);
    writePath();
    return finishOutput(program);
}
