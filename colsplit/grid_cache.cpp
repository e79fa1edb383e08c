#include "colsplit/grid_cache.h"

#include <algorithm>
#include <cassert>
#include <cstddef>

#include "colsplit/solver.h"
#include "core/parallel_sweep.h"
#include "core/strip_sweep.h"
#include "core/thread_team.h"

namespace {

// The whole rectangle is cut GRID_K ways, which bounds the memory kept; the
// regions inside it are cut up to INNER_K ways, so that at N = 65534 the
// next blocks down are walked in tables. Blocks are at least MIN_BLOCK
// cells across and down where the region is that large: a block restarts
// the kernel's strips, which costs about a strip's height of columns.
constexpr int INNER_K = 32;
constexpr int MIN_BLOCK = 128;
// A region of at most this many cells is walked in a table of its sums.
// Every region larger than that has a side above MIN_BLOCK, so it is cut
// into at least two blocks.
constexpr int BASE_CELLS = MIN_BLOCK * MIN_BLOCK;

constexpr int blockSide(int side, int k)
{
    return std::min(side, std::max((side + k - 1) / k, MIN_BLOCK));
}

// The kept rows and columns, and the working row, of each region between
// the whole rectangle and the block being walked: a stack, each region's
// entries above its parent's. A region of h x w cells takes fewer than
// k * (h + w) entries, and its blocks' sides grow with its own, so the
// largest square region and its blocks on the way down bound the stack.
constexpr std::size_t cacheBound()
{
    std::size_t entries = 0;
    int k = GRID_K;
    for (int side = MAX_SIDE; static_cast<long long>(side) * side > BASE_CELLS; side = blockSide(side, k), k = INNER_K) {
        entries += static_cast<std::size_t>(2 * k) * side;
    }
    return entries;
}
constexpr std::size_t CACHE_ENTRIES = cacheBound();
PathSum gridCache[CACHE_ENTRIES];
std::size_t cacheUsed = 0;

PathSum baseTable[BASE_CELLS];

// The sums above the start row and left of the start column: 0, which no
// real path sum is below. Never written; not const, so that it takes no
// room in the program file.
PathSum zeroSums[MAX_SIDE];

// Where the walk ends.
int startRow = 1;
int startCol = 1;

// The grid is solved on a team from this many cells on: below it, starting
// the threads costs more than they save.
constexpr long long TEAM_GRID_CELLS = 1LL << 24;
// A region's sweep is shared from this many cells on, fewer than other
// sweeps need: the blocks along the path come one after the other, and a
// block of 4096 cells a side shared gains more than waking the team costs.
constexpr long long SHARED_REGION_CELLS = 1LL << 21;

PathSum* reserve(std::size_t entries)
{
    assert(cacheUsed + entries <= CACHE_ENTRIES);
    PathSum* const p = gridCache + cacheUsed;
    cacheUsed += entries;
    return p;
}

// The walk's rule, at a cell of row i with the best sums above and to the
// left of it. Along the start row the sum above is the zero boundary, so the
// walk must go left even when everything ties.
bool stepsUp(int i, PathSum above, PathSum left)
{
    return i > startRow && above >= left;
}

// The walk's next cell: outside the region that returns it, or row 0 once
// the walk has placed the start cell.
constexpr Cell walkDone{0, 0};

// The region is rows r0 .. r1 and columns c0 .. c1, with the best sums of
// the row above it in top[0 .. w-1] and of the column left of it in
// left[0 .. h-1]. The walk enters it at its last cell (r1, c1), places the
// cells it passes and returns the first cell past the region.
Cell walkTable(int r0, int c0, int r1, int c1, const PathSum* top, const PathSum* left)
{
    const int h = r1 - r0 + 1;
    const int w = c1 - c0 + 1;
    sweepTable(r0, c0, h, w, top, left, baseTable);
    int i = r1;
    int j = c1;
    for (;;) {
        setCell(i, j);
        if (i == startRow && j == startCol) {
            return walkDone;
        }
        const int u = i - r0;
        const int v = j - c0;
        const PathSum above = u > 0 ? baseTable[static_cast<std::ptrdiff_t>(u - 1) * w + v] : top[v];
        const PathSum leftSum = v > 0 ? baseTable[static_cast<std::ptrdiff_t>(u) * w + v - 1] : left[u];
        if (stepsUp(i, above, leftSum)) {
            --i;
        } else {
            --j;
        }
        if (i < r0 || j < c0) {
            return Cell{i, j};
        }
    }
}

// walkTable's contract, for a region of any size, cut at most k ways.
Cell traceRegion(int r0, int c0, int r1, int c1, const PathSum* top, const PathSum* left, int k)
{
    const int h = r1 - r0 + 1;
    const int w = c1 - c0 + 1;
    if (static_cast<long long>(h) * w <= BASE_CELLS) {
        return walkTable(r0, c0, r1, c1, top, left);
    }
    const int bh = blockSide(h, k);
    const int bw = blockSide(w, k);
    const int kr = (h + bh - 1) / bh;
    const int kc = (w + bw - 1) / bw;
    const std::size_t mark = cacheUsed;
    PathSum* const rowCuts = reserve(static_cast<std::size_t>(kr - 1) * w);
    PathSum* const colCuts = reserve(static_cast<std::size_t>(kc - 1) * h);
    PathSum* const work = reserve(w);
    std::copy(top, top + w, work);
    const SweepTask sweep{r0, c0, +1, h, w, work, nullptr, 0, left, bh, bw, rowCuts, colCuts};
    sweepWhereItPays(&sweep, 1, SHARED_REGION_CELLS);

    // Invariant: (i, j) is the walk's next cell, inside the region, and
    // every cell the walk passed after it is placed.
    int i = r1;
    int j = c1;
    Cell next{i, j};
    while (i >= r0 && j >= c0) {
        const int t = (i - r0) / bh;
        const int u = (j - c0) / bw;
        const int br = r0 + t * bh;
        const int bc = c0 + u * bw;
        const PathSum* const blockTop = (t == 0 ? top : rowCuts + static_cast<std::ptrdiff_t>(t - 1) * w) + (bc - c0);
        const PathSum* const blockLeft = (u == 0 ? left : colCuts + static_cast<std::ptrdiff_t>(u - 1) * h) + (br - r0);
        next = traceRegion(br, bc, i, j, blockTop, blockLeft, INNER_K);
        if (next.row == walkDone.row) {
            break;
        }
        i = next.row;
        j = next.col;
    }
    cacheUsed = mark;
    return next;
}

} // namespace

void placePath(int r1, int c1, int r2, int c2)
{
    startRow = r1;
    startCol = c1;
    traceRegion(r1, c1, r2, c2, zeroSums, zeroSums, GRID_K);
}

void solveGrid(int threads)
{
    if (threads > 1 && static_cast<long long>(N) * N >= TEAM_GRID_CELLS) {
        startTeam(threads);
    }
    placePath(1, 1, N, N);
    stopTeam();
}
