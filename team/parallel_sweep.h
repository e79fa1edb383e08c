// Sweeps shared by the members of the thread team.
#pragma once

#include <cstddef>

#include "core/task.h"

// One sweep with the contract of sweepPatch, except that lastOut receives
// only the first lastOutRows rows' values (lastOutRows <= h). Built with
// designated initialisers, so that a swapped pair of sides or of block
// sides reads as plainly wrong as it is.
struct SweepTask {
    int i0, j0, s, h, w;
    PathSum* row;
    PathSum* lastOut = nullptr;
    int lastOutRows = 0;
    // The column left of column 0, leftIn[s*u]; null stands for zeros.
    const PathSum* leftIn = nullptr;
    // Checkpoints, for a forward sweep (s = +1) without lastOut: the sweep
    // is a grid of blocks of cutRows x cutCols cells (0: one block across),
    // and the values of each block's last row and last column, except the
    // sweep's own last row and column, are kept. rowCuts[(q-1)*w + v] gets
    // row q*cutRows - 1 at column v, colCuts[(q-1)*h + u] column
    // q*cutCols - 1 at row u.
    int cutRows = 0;
    int cutCols = 0;
    PathSum* rowCuts = nullptr;
    PathSum* colCuts = nullptr;
    // Crossing rows (sweepCrossingPatch), for a forward sweep without
    // lastOut or checkpoints: when rowFrom is not null it lies beside row,
    // and every crossDiagonals-th anti-diagonal after the sweep's first cell
    // is crossed (0: none): crossCuts[crossStarts[k-1] + u] gets the
    // crossing row that row u's cell on the k-th, at
    // i + j = i0 + j0 + k*crossDiagonals, hands on as it takes its own.
    PathSum* rowFrom = nullptr;
    int crossDiagonals = 0;
    PathSum* crossCuts = nullptr;
    const std::ptrdiff_t* crossStarts = nullptr;
};

// Capacities of one job. A call that would exceed any of them runs its
// sweeps one after the other on the caller instead, with the same results;
// the solvers' largest jobs stay well inside (korvel-colsplit's whole grid
// is one sweep of 65534 edge rows, in 512 bands of about 32 tiles with AVX2
// or the one-cell kernels, about 16384 tiles, and half as many bands and
// tiles with AVX-512). Each is reached by a job of one-row bands small
// enough for a test to sweep in milliseconds, so the tests run the checks
// at these very capacities rather than at lowered ones.
inline constexpr int MAX_SWEEPS = 1 << 14;
inline constexpr int MAX_BANDS = 1 << 15;
inline constexpr int MAX_TILES = 1 << 18;
inline constexpr int MAX_EDGES = 1 << 16;

// Runs the sweeps at once, with the same results to the bit as running
// them one after the other on one thread; they must not share entries of
// their rows, lastOut or checkpoint arrays. Each sweep is cut into bands of
// a few kernel strips and each band into tiles of columns; any member runs
// any tile whose band above has done its columns and whose left neighbour
// is done. With one member, when a team job is already running, or for
// more sweeps, bands or edge rows than one job holds, the sweeps run on the
// caller. With a team started, only the main thread calls it outside a
// job; a member inside one may, and its sweeps run on it. Sweeps with
// crossing rows are only the main thread's, outside a job.
void sweepAllOnTeam(const SweepTask* tasks, int count);

// Tuning: waking workers that sleep costs more than a small sweep, so by
// default only sweeps that take a thread about as long as the wake are
// worth sharing (bench/tuning.md, "Sweeps worth sharing").
inline constexpr std::int64_t SHARED_SWEEP_CELLS = std::int64_t{1} << 23;

// sweepAllOnTeam when the sweeps hold sharedFrom cells or more together and
// one of them is a few bands high, otherwise one after the other on the
// caller.
void sweepWhereItPays(const SweepTask* tasks, int count, std::int64_t sharedFrom = SHARED_SWEEP_CELLS);

// One tile of the last call of sweepAllOnTeam that ran as a team job: its
// sweep, its band within the sweep and its column of tiles, and, in a build
// with the benchmark switch KORVEL_TILE_TIMES, the member that ran it and
// when it began and ended, in nanoseconds of std::chrono::steady_clock
// (member -1 and both times 0 in any other build). For the report of a
// sweep's schedule (bench/sweep_schedule.cpp).
struct SharedTile {
    int sweep, band, column;
    int member;
    std::int64_t begun, ended;
};
// Writes the last job's tiles, in the job's order (band after band, each
// from the left), into tiles, at most capacity of them, and returns how
// many the job had. Only the main thread calls it, outside a job, while
// the tasks that call was given still hold what they held, and with the
// sweep kernel it ran with.
int lastSharedJobTiles(SharedTile* tiles, int capacity);

// Tiles of shared sweeps run by members other than member 0 since the start
// of the process: a test's way of seeing that work was shared.
long long tilesRunByWorkers();
// Calls of sweepAllOnTeam since the start of the process that ran as a
// team job rather than on the caller alone.
long long sharedSweepJobs();
