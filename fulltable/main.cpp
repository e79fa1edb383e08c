// korvel-dummy: reads N B P, fills the full table of best prefix sums and
// writes the best sum, then a best path walked back from (N, N). Every line
// is flushed as it is written.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <iostream>

#include "core/command_line.h"
#include "core/contract.h"
#include "fulltable/solver.h"

namespace {

constexpr const char* program = "korvel-dummy";

constexpr const char* usage =
    "Usage: korvel-dummy [--help | --version]\n"
    "\n"
    "Reads three integers N B P from standard input. They define an N x N grid\n"
    "whose cell (i, j) weighs ((i*B) XOR ((j+1)*B)) rem P. Writes the largest\n"
    "weight sum of a path from (1, 1) to (N, N) that moves only down or right,\n"
    "then the 2N-1 cells of one such path, one \"row column\" line each.\n"
    "\n"
    "  N       1 .. 10001, with a table of 8*(N+1)^2 bytes (763 MiB at 10001)\n"
    "  B, P    signed 32-bit integers, P nonzero\n"
    "  Ties    steps back up whenever the entry above is at least the entry\n"
    "          to the left: the highest best path\n"
    "  Output  every line flushed the moment it is complete\n"
    "\n"
    "Exit status:\n"
    "  0  the answer was written in full\n"
    "  1  the input was refused (not three signed 32-bit integers, N outside\n"
    "     the range, P = 0), the table's memory could not be had, standard\n"
    "     input could not be read, or the answer could not be written; one\n"
    "     line on standard error says which\n"
    "  2  an argument other than --help or --version; nothing is read\n"
    "\n"
    "Environment: none is read.\n";

} // namespace

int main(int argc, char** argv)
{
    if (const int status = handleArguments(program, usage, argc, argv); status >= 0) {
        return status;
    }
    if (!readTask(program, streamReader) || !admitTask(program, DUMMY_MAX_N)) {
        return 1;
    }
    // Sizing comes before any output, so a refusal here leaves standard
    // output empty.
    if (!sizeTable()) {
        const std::int64_t bytes = std::int64_t{N + 1} * (N + 1) * std::int64_t{sizeof(PathSum)};
        std::fprintf(stderr, "%s: out of memory: the table for N = %d needs %" PRId64 " bytes\n", program, N,
                     bytes);
        return 1;
    }
    const PathSum best = fillTable();
    std::cout << best << '\n' << flushLine;
    printPath(N, N);
    return finishOutput(program);
}
