// The solvers held to each other. From the input: a grid of up to 300 a
// side with any B and any nonzero P (the tie-heavy ones often), a sweep
// kernel among those this CPU runs, a team of up to 8 and how the path is
// placed on it. korvel-colsplit's answer must be korvel-dummy's byte for
// byte and korvel-rowsplit's korvel-slow's, and all four sums one; any
// difference aborts.
#include <climits>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "colsplit/grid_cache.h"
#include "colsplit/placed_path.h"
#include "colsplit/staged_walk.h"
#include "crosscheck/answer.h"
#include "fulltable/solver.h"
#include "fuzz/harness.h"
#include "rowsplit/solver.h"
#include "sweep/strip_sweep.h"
#include "team/thread_team.h"
#include "walk/solver.h"

namespace {

constexpr int LARGEST_SIDE = 300;
// korvel-slow is cubic: above this side korvel-rowsplit's answer is held to
// the checker and korvel-dummy's sum instead.
constexpr int LARGEST_WALKED_SIDE = 128;
constexpr int LARGEST_TEAM = 8;

// Values of B and P where weights tie most or the arithmetic is at its
// edges.
const int edgeValues[] = {0,          1,     -1,         2,       -2,          3,           7,
                          -7,         1000,  INT_MAX,    INT_MIN, INT_MAX - 1, INT_MIN + 1, 1 << 16,
                          -(1 << 16), 12345, 1000000007, 65535,   65536};

int drawValue(FuzzedDataProvider& in, bool nonzero)
{
    int value = 0;
    switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0: value = in.PickValueInArray(edgeValues); break;
    case 1:
        // Small moduli: nearly every cell ties with another.
        value = in.ConsumeIntegralInRange(-64, 64);
        break;
    default: value = in.ConsumeIntegral<int>(); break;
    }
    return nonzero && value == 0 ? 1 : value;
}

std::string describe(int n, int b, int p, SweepKernel kernel, int team, int placing)
{
    return std::to_string(n) + " " + std::to_string(b) + " " + std::to_string(p) + ", kernel " +
           sweepKernelName(kernel) + ", team " + std::to_string(team) + ", placing " + std::to_string(placing);
}

// What std::cout receives from a call, caught in memory.
template <typename Writer>
std::string streamed(Writer write)
{
    std::ostringstream sink;
    std::streambuf* const saved = std::cout.rdbuf(sink.rdbuf());
    write();
    std::cout.rdbuf(saved);
    return sink.str();
}

// korvel-colsplit's answer as it leaves through standard output.
std::string colsplitAnswer(int team, int placing)
{
    // Cells no placing writes stay outside the grid.
    std::fill(pathCells, pathCells + 2 * N - 1, Cell{0, 0});
    switch (placing) {
    case 0: placePath(1, 1, N, N); break;
    case 1:
        startTeam(team);
        placePath(1, 1, N, N);
        break;
    case 2:
        startTeam(team);
        placePathByStages(1, 1, N, N);
        break;
    default:
        // The members start with the first job, the stages' sweep.
        startTeamWithNextJob(team);
        placePathByStages(1, 1, N, N);
        break;
    }
    stopTeam();
    PathSum total = 0;
    for (int k = 0; k <= 2 * N - 2; ++k) {
        if (pathCells[k].row < 1 || pathCells[k].col < 1) {
            return "no cell on anti-diagonal " + std::to_string(k);
        }
        total += F(pathCells[k].row, pathCells[k].col, B, P);
    }
    catchDescriptor(1);
    writeAnswer(total);
    return takeCaught(1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    const int n = in.ConsumeIntegralInRange(1, LARGEST_SIDE);
    const int b = drawValue(in, false);
    const int p = drawValue(in, true);
    std::vector<SweepKernel> kernels;
    for (const SweepKernel kernel : allSweepKernels) {
        if (sweepKernelSupported(kernel)) {
            kernels.push_back(kernel);
        }
    }
    const SweepKernel kernel = kernels[in.ConsumeIntegralInRange<std::size_t>(0, kernels.size() - 1)];
    const int team = in.ConsumeIntegralInRange(1, LARGEST_TEAM);
    const int placing = in.ConsumeIntegralInRange(0, 3);
    const std::string what = describe(n, b, p, kernel, team, placing);

    // Everything the solvers keep between runs: the task, the kernel, the
    // walk's place, the recorded path.
    N = n;
    B = b;
    P = p;
    if (!selectSweepKernel(kernel)) {
        finding("a supported kernel cannot be selected: " + what, data, size);
    }

    const std::string colsplit = colsplitAnswer(team, placing);

    if (!sizeTable()) {
        finding("korvel-dummy's table cannot be had: " + what, data, size);
    }
    const PathSum best = fillTable();
    const std::string dummy = std::to_string(best) + "\n" + streamed([] { printPath(N, N); });
    if (colsplit != dummy) {
        finding("korvel-colsplit and korvel-dummy differ on " + what + ":\n" + colsplit + "against\n" + dummy, data,
                size);
    }
    // Sized for no row at all, the table hands back its storage, so that
    // every run frees what it takes and the fuzzer's leak check stays
    // quiet.
    N = -1;
    sizeTable();
    N = n;

    std::fill(lastCol, lastCol + N + 1, 0);
    const PathSum rowsBest = solveRows(1, N, 1, N);
    const std::string rowsplit = streamed([rowsBest] {
        writeSum(rowsBest);
        writePath();
    });
    if (n <= LARGEST_WALKED_SIDE) {
        walkPos = Cell{1, 1};
        const std::string slow = streamed([] {
            while (walkPos.row <= N && walkPos.col <= N) {
                walkStep();
            }
        });
        if (rowsplit != slow) {
            finding("korvel-rowsplit and korvel-slow differ on " + what + ":\n" + rowsplit + "against\n" + slow, data,
                    size);
        }
    }
    PathSum rowsSum = -1;
    const std::string fault = checkAnswer(rowsplit, n, b, p, &rowsSum);
    if (!fault.empty() || rowsSum != best) {
        finding("korvel-rowsplit's answer on " + what + " is no best answer (" + fault + "): sum " +
                    std::to_string(rowsSum) + ", korvel-dummy's " + std::to_string(best),
                data, size);
    }
    return 0;
}
