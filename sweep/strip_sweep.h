// The max-plus sweep shared by the linear-memory solvers, with one plain
// kernel (the reference) and faster kernels chosen once at start-up.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/task.h"
#include "sweep/sweep_limits.h"

// The levels of a sweep, from the solvers down to the registers. Every
// level computes the same max-plus recurrence over a rectangle of cells;
// they differ in what they are handed and how they cut it.
// - sweep (korvel-rowsplit), sweepForward and sweepBackward (the
//   column-split recursion): a solver's sweep between two cells, over its
//   own arrays, handed on as a SweepTask.
// - sweepWhereItPays (team/parallel_sweep.h): sweepAllOnTeam for sweeps
//   large enough to repay waking the team, the caller alone otherwise.
// - sweepAllOnTeam: several SweepTasks as one team job, each cut into bands
//   of a few strips and each band into tiles of columns; runSharedSweepJob
//   is the job every member runs, taking tiles as they become ready.
// - sweepTaskRange and sweepCrossingTaskRange (team/parallel_sweep.cpp): one
//   tile, or a whole sweep on the caller: some rows and columns of one
//   SweepTask, cut at its checkpoint columns into calls of the level
//   below.
// - sweepRectangle: a rectangle with a zero column on its left, on the
//   selected kernel.
// - sweepPatch: the same with the column on its left given, so that patches
//   chain, handed over as a Patch; every kernel provides one
//   (sweepPatchPlain, sweepPatchPortable, isa_avx2::sweepPatch,
//   isa_avx512::sweepPatch) and one is selected at start-up.
//   sweepCrossingPatch is its forward form that carries crossing rows,
//   handed over as a CrossingPatch, with its kernels named alike; sweepTable
//   its forward form that keeps every cell for a walk.
// - Inside a vector kernel (sweep/strip_sweep_simd.inc): sweepWavefront is
//   its sweepPatch, whole strips where the weights are exact and the
//   rectangle is wide enough and the rest one cell at a time; sweepStrips
//   sweeps consecutive strips, each skewed so that one step is one
//   anti-diagonal; sweepKeptStrip is one strip with every step kept.
// A strip is the rows a kernel sweeps at once (sweepStripRows); a band, a
// few strips of one shared sweep; a tile, a band's cut of columns; a patch,
// the rows and columns of one kernel call.

// Sweeps h rows of w cells. Row u is grid row i0 + s*u and column v is grid
// column j0 + s*v, with s = +1 (from the upper left, neighbours above and to
// the left) or s = -1 (from the lower right, neighbours below and to the
// right). On entry row[s*v], v = 0 .. w-1, holds the row before the first
// one (zeros for a fresh sweep); the column before v = 0 counts as 0. On
// return row[s*v] holds the last row: the best sum of a path between cell
// (0, 0) of the sweep and (h-1, v), both ends counted, or more generally
// the max-plus recurrence seeded with the entry row. When lastOut is not
// null, lastOut[s*u] receives the value of the row's last cell (u, w-1).
// Uses the process-wide B and P. Every kernel gives bit-identical results
// for entries that are, as every sum of a grid is, in 0 .. 2^48 - 1, which
// the vector kernels' exactness and their order of sums rest on
// (sweep/strip_sweep_simd.inc).
void sweepRectangle(int i0, int j0, int s, int h, int w, PathSum* row, PathSum* lastOut);

// The sums of a table, as sweepTable keeps them: the rows below keptRows in
// the vector kernel's strips of k rows, each step of a strip as it came
// (row l of a strip at column v is step v + l's entry place(l)), and the
// rest row by row. The places are the kernel's layout of a strip's rows in
// its registers, fixed once the kernel is chosen: a cell read looks its
// place up rather than calling the kernel for it.
inline constexpr int MAX_KEPT_ROWS = 256;
struct SumTable {
    const PathSum* cells;
    int w, k, keptRows;
    std::uint8_t place[MAX_KEPT_ROWS];
    const PathSum* rest;
};

// The best sum at row u, column v of the table.
inline PathSum tableCell(const SumTable& t, int u, int v)
{
    if (u < t.keptRows) {
        const int l = u % t.k;
        return t.cells[(static_cast<std::ptrdiff_t>(u / t.k) * (t.w + t.k - 1) + v + l) * t.k + t.place[l]];
    }
    return t.rest[static_cast<std::ptrdiff_t>(u - t.keptRows) * t.w + v];
}

// Every cell of a forward sweep (s = +1) of h x w cells from (i0, j0), kept
// in storage for a walk to read cell by cell: the best sums from the row
// above top[0 .. w-1] and the column to the left leftIn[0 .. h-1], the same
// sums as sweepPatch. storage holds at least TABLE_ENTRIES entries; h * w is
// at most TABLE_CELLS; rows and columns + 1 lie in 1 .. EXACT_SWEEP_LIMIT - 1.
inline constexpr int TABLE_CELLS = 1 << 14;
// Each kept strip of k rows takes (w + k - 1) * k entries for its w * k
// cells, and a table with strips is at least k >= 32 wide: its strips take
// fewer than 2 * TABLE_CELLS entries, and the last row swept, at most
// TABLE_CELLS / 32 wide, lies past them.
inline constexpr int TABLE_ENTRIES = 2 * TABLE_CELLS + TABLE_CELLS / 32;
SumTable sweepTable(int i0, int j0, int h, int w, const PathSum* top, const PathSum* leftIn, PathSum* storage);

// The cells sweepRectangle, sweepPatch, sweepCrossingPatch and sweepTable have swept since start-up, in a build
// with the benchmark switch KORVEL_COUNT_CELLS (the count costs an atomic
// add per call); -1 in any other build.
long long sweptCells();

// The kernels, for tests and benchmarks; sweepRectangle uses the one selected.
enum SweepKernel {
    plainKernel,      // one cell at a time with the plain weight function
    portableKernel,   // one cell at a time with a reciprocal remainder
    avx2Kernel,       // skewed wavefront over rows, four lanes
    avx512Kernel,     // the same wavefront, eight lanes
    avx512ifmaKernel, // the same with IFMA, which the crossing sweep's keys take
};

// One kernel call: sweepRectangle's rows, columns, row and lastOut, and the
// column before v = 0. Built with designated initialisers, so that a
// swapped pair of sides or of arrays reads as plainly wrong as it is.
struct Patch {
    int i0, j0, s, h, w;
    PathSum* row;
    PathSum* lastOut = nullptr;
    // leftIn[s*u] is the value left of row u's first cell; null stands for
    // zeros.
    const PathSum* leftIn = nullptr;
};
// sweepRectangle with the column before v = 0 given. lastOut may be leftIn
// itself, so that a sweep cut into patches of columns carries its edge
// column from one patch to the next in place.
void sweepPatch(const Patch& patch);
// A Patch of a forward sweep (s = +1) that also carries crossing rows,
// built the same way.
struct CrossingPatch {
    int i0, j0, h, w;
    PathSum* row;
    PathSum* rowFrom;
    PathSum* lastOut = nullptr;
    PathSum* lastFrom = nullptr;
    const PathSum* leftIn = nullptr;
    const PathSum* leftFrom = nullptr;
    // The crossed anti-diagonals, those of the cells (i, j) with
    // i + j = crossFrom + k * crossEvery for some k >= 1 (crossEvery 0:
    // none). The k-th keeps the crossing row of its cell in row u at
    // crossCuts[cutStart[k-1] + cutRow + u], so that each can keep only its
    // own cells.
    int crossFrom = 0;
    int crossEvery = 0;
    PathSum* crossCuts = nullptr;
    const std::ptrdiff_t* cutStart = nullptr;
    int cutRow = 0;
};
// sweepPatch for a forward sweep that also carries crossing rows.
// rowFrom[v] beside row[v] holds the crossing rows of the row above on
// entry and of the last row on return; leftFrom[u] is the one of the cell
// left of row u (null: the column left of the sweep is itself crossed, and
// the cell's crossing row is its own row i0 + u); lastFrom[u] receives the
// one of the row's last cell when lastOut is not null. lastFrom may be
// leftFrom itself. A cell takes the crossing row of whichever of the cells
// above and to the left has the larger sum, and of two equal sums the
// smaller crossing row; a cell of row u on the k-th crossed anti-diagonal
// then hands that one to crossCuts[cutStart[k-1] + cutRow + u] and takes
// its own row instead. Crossing rows lie in 0 .. 65535, sums below
// 2^48.
//
// For a sweep from a zero row whose crossing rows are its first row, and
// for any part of one given that sweep's row above and column to the left,
// a cell's crossing row is the grid row of the cell where the walk's chain
// from it (up whenever the sum above is at least the sum to the left, left
// otherwise) meets the last crossed anti-diagonal, or the sweep's first row
// where it meets none: every cell on that anti-diagonal takes its own row,
// and every cell after it the row of the neighbour its chain steps to. The
// chain follows the highest best path to its cell (the walk's rule in
// colsplit/grid_cache.cpp says why), and where the sums above and to the
// left tie, the highest best path H1 to the cell above lies, on every
// anti-diagonal, at or above H2, the one to the cell to the left: were H1
// below H2 on one, the two would share a cell between there and the end
// (their rows part by at most one per anti-diagonal, and at the end H1 is
// the higher), and H2 up to that cell followed by H1's rest would be a best
// path to the cell above, higher than H1. So on the crossed anti-diagonal
// H1's cell has the smaller row or the same: the smaller crossing row is
// the one above, where the walk goes on a tie. Comparing crossing rows
// instead of places lets a vector kernel compare one key per cell
// (sweep/strip_sweep_simd.inc).
void sweepCrossingPatch(const CrossingPatch& patch);
// Rows the selected kernel sweeps at once, one strip; a shared sweep's
// bands are a few strips high.
int sweepStripRows();

// Every kernel, in the order of the enumeration: the list to loop over
// wherever all kernels are meant.
inline constexpr SweepKernel allSweepKernels[] = {plainKernel, portableKernel, avx2Kernel, avx512Kernel,
                                                  avx512ifmaKernel};

// False for a kernel this build or this CPU cannot run (the vector kernels
// exist only in x86-64 builds).
bool sweepKernelSupported(SweepKernel kernel);
// The instruction sets the kernel's code is built for, as a target attribute
// names them ("avx2,fma"): empty for the one-cell kernels. The kernel is
// supported where the CPU runs every one of them.
const char* sweepKernelTarget(SweepKernel kernel);
// Selects a supported kernel and returns true, or returns false. Until the
// first call the selection is the last supported kernel of allSweepKernels,
// for any caller, a static initialiser's too.
bool selectSweepKernel(SweepKernel kernel);
SweepKernel selectedSweepKernel();
// The kernel's name as KORVEL_SWEEP_KERNEL spells it.
const char* sweepKernelName(SweepKernel kernel);
// The kernel of that name; false for a name that is none.
bool parseSweepKernelName(const char* name, SweepKernel& kernel);
