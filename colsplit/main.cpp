// korvel-colsplit: reads N B P, places a best path with the column-split
// solver and writes the sum of the placed cells, then the cells. Output is
// buffered and leaves the process at exit.
#include <cstdio>

#include "colsplit/grid_cache.h"
#include "colsplit/solver.h"
#include "core/command_line.h"
#include "core/contract.h"
#include "core/strip_sweep.h"
#include "core/thread_team.h"

namespace {

constexpr const char* program = "korvel-colsplit";

constexpr const char* usage =
    "Usage: korvel-colsplit [--help | --version]\n"
    "\n"
    "Reads three integers N B P from standard input. They define an N x N grid\n"
    "whose cell (i, j) weighs ((i*B) XOR ((j+1)*B)) rem P. Writes the largest\n"
    "weight sum of a path from (1, 1) to (N, N) that moves only down or right,\n"
    "then the 2N-1 cells of one such path, one \"row column\" line each.\n"
    "\n"
    "  N       1 .. 65534, in fixed memory (2.5 MiB)\n"
    "  B, P    signed 32-bit integers, P nonzero\n"
    "  Ties    the best path whose cell on every anti-diagonal is highest\n"
    "          (the smallest crossing row at every split)\n"
    "  Output  buffered, written when the answer is complete\n"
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

int main(int argc, char** argv)
{
    if (const int status = handleArguments(program, usage, argc, argv); status >= 0) {
        return status;
    }
    int threads = 1;
    if (!readThreadCount(program, threads)) {
        return 1;
    }
    if (!applySweepKernelChoice(program) || !readTask(program, scanfReader) ||
        !admitTask(program, COLSPLIT_MAX_N)) {
        return 1;
    }
    solveGrid(threads);

    // The printed sum is recomputed from the placed cells, never taken from
    // the sweeps, so it always matches the printed path.
    PathSum total = 0;
    for (int k = 0; k <= 2 * N - 2; ++k) {
        total += F(pathCells[k].row, pathCells[k].col, B, P);
    }
    writeAnswer(total);
    if (const long long cells = sweptCells(); cells >= 0) {
        std::fprintf(stderr, "%s: %lld cells swept, %.4f N^2\n", program, cells,
                     static_cast<double>(cells) / (static_cast<double>(N) * N));
    }
    return finishOutput(program);
}
