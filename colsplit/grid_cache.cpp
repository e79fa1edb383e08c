#include "colsplit/grid_cache.h"

#include <algorithm>
#include <cassert>
#include <cstddef>

#include "colsplit/phase_hook.h"
#include "colsplit/placed_path.h"
#include "colsplit/solve_rules.h"
#include "colsplit/staged_walk.h"
#include "colsplit/walk_back.h"
#include "sweep/strip_sweep.h"
#include "team/parallel_sweep.h"
#include "team/thread_team.h"

namespace {

// Tuning, chosen from the figures under the section of bench/tuning.md
// named beside it; the choices that rest on the sweep kernel are its row of
// rules (colsplit/solve_rules.cpp, from bench/solve_rules.md).
//
// A region's sweep is shared from this many cells on, fewer than other
// sweeps need: the blocks along the path come one after the other, and a
// block of 4096 cells a side shared gains more than waking the team costs
// ("Chosen without a recorded figure").
constexpr long long SHARED_REGION_CELLS = 1LL << 21;

} // namespace

// 17.5 MiB, the bulk of what korvel-colsplit's help gives as reserved: a
// change of the cut rule that moves it must move that figure too.
static_assert(CACHE_ENTRIES == 2289664, "the grid cache's size is stated in korvel-colsplit's help");
PathSum gridCache[CACHE_ENTRIES];

static_assert(BASE_CELLS <= TABLE_CELLS, "every region walked in a table fits sweepTable");
PathSum baseTable[TABLE_ENTRIES];

// The sums above the start row and left of the start column: 0, which no
// real path sum is below. Never written; not const, so that it takes no
// room in the program file.
PathSum zeroSums[MAX_SIDE];

PathSum* reserve(WalkSpace& space, std::size_t entries)
{
    assert(space.used + entries <= space.capacity);
    PathSum* const p = space.cache + space.used;
    space.used += entries;
    return p;
}

namespace {

// The walk's rule, at a cell of row i with the best sums above and to the
// left of it. Along the start row the sum above is the zero boundary, so the
// walk must go left even when everything ties.
//
// Why this walk places the highest best path, the one the column-split
// recursion places with its smallest crossing row at every split. Let S be
// the best sum from the start to each cell. No weight is negative, so every
// S inside is at least 0: the zero boundary never beats a real neighbour
// but may tie it, and it is never taken, since the walk steps up only below
// the start row and goes left only right of the start column.
// - The walk goes to a neighbour with the larger S, so it stays on best
//   paths: S(cell) = F(cell) + S(neighbour) at every step.
// - Of two best paths, the one taking on each anti-diagonal the cell of
//   the smaller row is a path, and a best one: between two cells the paths
//   share, each part is a best way between those cells (or one path could
//   be improved), so the upper parts sum to the same. Best paths are thus
//   closed under that row-wise minimum, and one of them, H, is highest on
//   every anti-diagonal.
// - On H at a cell c: if H comes from above, S(above) >= S(left), and the
//   walk goes up. If H comes from the left but S(above) >= S(left), a best
//   path to the cell above joined to H's part from c on would be a best
//   path higher than H on the anti-diagonal before c. So S(above) < S(left)
//   there, and the walk goes left. The walk therefore follows H; with the
//   same S from the kept rows and columns, so does the walk block by block.
bool stepsUp(const WalkSpace& space, int i, PathSum above, PathSum left)
{
    return i > space.startRow && above >= left;
}

// The walk's next cell: outside the region that returns it, or row 0 once
// the walk has placed the start cell.
constexpr Cell walkDone{0, 0};

// The region is rows r0 .. r1 and columns c0 .. c1, with the best sums of
// the row above it in top[0 .. w-1] and of the column left of it in
// left[0 .. h-1]. The walk enters it at its last cell (r1, c1), places the
// cells it passes and returns the first cell past the region.
Cell walkTable(WalkSpace& space, int r0, int c0, int r1, int c1, const PathSum* top, const PathSum* left)
{
    const int h = r1 - r0 + 1;
    const int w = c1 - c0 + 1;
    const SumTable table = sweepTable(r0, c0, h, w, top, left, space.table);
    int i = r1;
    int j = c1;
    for (;;) {
        if (i == space.startRow && j == space.startCol) {
            if (space.placesStart) {
                setCell(i, j);
            }
            return walkDone;
        }
        setCell(i, j);
        const int u = i - r0;
        const int v = j - c0;
        const PathSum above = u > 0 ? tableCell(table, u - 1, v) : top[v];
        const PathSum leftSum = v > 0 ? tableCell(table, u, v - 1) : left[u];
        if (stepsUp(space, i, above, leftSum)) {
            --i;
        } else {
            --j;
        }
        if (i < r0 || j < c0) {
            return Cell{i, j};
        }
    }
}

} // namespace

// walkTable's contract, for a region of any size, cut at most k ways.
Cell traceRegion(WalkSpace& space, int r0, int c0, int r1, int c1, const PathSum* top, const PathSum* left, int k)
{
    const int h = r1 - r0 + 1;
    const int w = c1 - c0 + 1;
    if (static_cast<long long>(h) * w <= BASE_CELLS) {
        return walkTable(space, r0, c0, r1, c1, top, left);
    }
    const int bh = blockSide(h, k);
    const int bw = blockSide(w, k);
    const int kr = (h + bh - 1) / bh;
    const int kc = (w + bw - 1) / bw;
    const std::size_t mark = space.used;
    PathSum* const rowCuts = reserve(space, static_cast<std::size_t>(kr - 1) * w);
    PathSum* const colCuts = reserve(space, static_cast<std::size_t>(kc - 1) * h);
    PathSum* const work = reserve(space, w);
    std::copy(top, top + w, work);
    const SweepTask sweep{.i0 = r0,
                          .j0 = c0,
                          .s = +1,
                          .h = h,
                          .w = w,
                          .row = work,
                          .leftIn = left,
                          .cutRows = bh,
                          .cutCols = bw,
                          .rowCuts = rowCuts,
                          .colCuts = colCuts};
    sweepWhereItPays(&sweep, 1, SHARED_REGION_CELLS);
    if (mark == 0 && space.cache == gridCache) {
        endPhase(GRID_SWEPT);
    }

    // Invariant: (i, j) is the walk's next cell, inside the region, and
    // every cell the walk passed after it is placed.
    int i = r1;
    int j = c1;
    Cell next{i, j};
    while (i >= r0 && j >= c0) {
        const int rowBlock = (i - r0) / bh;
        const int colBlock = (j - c0) / bw;
        const int br = r0 + rowBlock * bh;
        const int bc = c0 + colBlock * bw;
        const PathSum* const blockTop =
            (rowBlock == 0 ? top : rowCuts + static_cast<std::ptrdiff_t>(rowBlock - 1) * w) + (bc - c0);
        const PathSum* const blockLeft =
            (colBlock == 0 ? left : colCuts + static_cast<std::ptrdiff_t>(colBlock - 1) * h) + (br - r0);
        next = traceRegion(space, br, bc, i, j, blockTop, blockLeft, INNER_K);
        if (next.row == walkDone.row) {
            break;
        }
        i = next.row;
        j = next.col;
    }
    space.used = mark;
    return next;
}

void placePath(int r1, int c1, int r2, int c2)
{
    const long long cells = static_cast<long long>(r2 - r1 + 1) * (c2 - c1 + 1);
    if (walksByStages(cells)) {
        placePathByStages(r1, c1, r2, c2);
        return;
    }
    WalkSpace whole{gridCache, CACHE_ENTRIES, 0, baseTable, r1, c1};
    traceRegion(whole, r1, c1, r2, c2, zeroSums, zeroSums, GRID_K);
}

void solveGrid(int threads)
{
    forgetPhases();
    endPhase(SOLVE_BEGUN);
    const long long cells = static_cast<long long>(N) * N;
    if (solvesOnTeam(threads, cells)) {
        startsTeamWithSweep(cells) ? startTeamWithNextJob(threads) : startTeam(threads);
    }
    endPhase(TEAM_STARTED);
    placePath(1, 1, N, N);
    endPhase(PATH_PLACED);
    // The workers stay parked until the process ends: ending them now would
    // only add the wait for each to end, and they format the answer of a
    // long path (writeAnswerOnTeam). (A worker on a stack of the C library's, where the
    // team's own mapping could not be had, would also hand it back while
    // the others run: a flush of every core's address translations.)
}
