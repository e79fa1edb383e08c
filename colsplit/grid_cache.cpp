#include "colsplit/grid_cache.h"

#include <algorithm>
#include <atomic>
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

PathSum baseTable[BASE_CELLS];

// What one walk works in: a stack of entries for its regions' kept rows and
// columns, a table for the regions it walks cell by cell, and where it ends.
// A walk on one thread has the whole grid cache; walks run at once each
// have a part of it.
struct WalkSpace {
    PathSum* cache;
    std::size_t capacity;
    std::size_t used;
    PathSum* table;
    int startRow;
    int startCol;
};

// The sums above the start row and left of the start column: 0, which no
// real path sum is below. Never written; not const, so that it takes no
// room in the program file.
PathSum zeroSums[MAX_SIDE];

// The grid is solved on a team from this many cells on: below it, starting
// the threads costs more than they save.
constexpr long long TEAM_GRID_CELLS = 1LL << 24;
// A region's sweep is shared from this many cells on, fewer than other
// sweeps need: the blocks along the path come one after the other, and a
// block of 4096 cells a side shared gains more than waking the team costs.
constexpr long long SHARED_REGION_CELLS = 1LL << 21;

PathSum* reserve(WalkSpace& space, std::size_t entries)
{
    assert(space.used + entries <= space.capacity);
    PathSum* const p = space.cache + space.used;
    space.used += entries;
    return p;
}

// The walk's rule, at a cell of row i with the best sums above and to the
// left of it. Along the start row the sum above is the zero boundary, so the
// walk must go left even when everything ties.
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
    PathSum* const table = space.table;
    sweepTable(r0, c0, h, w, top, left, table);
    int i = r1;
    int j = c1;
    for (;;) {
        setCell(i, j);
        if (i == space.startRow && j == space.startCol) {
            return walkDone;
        }
        const int u = i - r0;
        const int v = j - c0;
        const PathSum above = u > 0 ? table[static_cast<std::ptrdiff_t>(u - 1) * w + v] : top[v];
        const PathSum leftSum = v > 0 ? table[static_cast<std::ptrdiff_t>(u) * w + v - 1] : left[u];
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

// An upper bound of the entries traceRegion takes for a region of h x w
// cells cut k ways, table included, that does not shrink as the region
// grows: every block of a region cut k ways is at most k-th of it, so a
// region keeps fewer than (k-1)*(h+w) + w entries; the blocks it walks are
// at most those of its first, and a block's side grows with the region's.
std::size_t regionBound(int h, int w, int k)
{
    if (static_cast<long long>(h) * w <= BASE_CELLS) {
        return BASE_CELLS;
    }
    return static_cast<std::size_t>(k - 1) * (static_cast<std::size_t>(h) + w) + w +
           regionBound(blockSide(h, k), blockSide(w, k), INNER_K);
}

// On a team the rectangle is cut into STAGE_COUNT stages of columns, whose
// path pieces are independent once the rows where the path crosses from one
// to the next are known: one sweep over the rectangle carries, for every
// cell, the row where the walk's chain from it entered its stage
// (sweepCrossingTile); the walk's path through the last cell crosses where
// the chain of its crossing cells does. Each stage is then walked alone from
// where the path enters it to where it leaves, as placePath walks a
// rectangle: the sums from the rectangle's start cell and those from the
// stage's entry cell differ along the path by the same amount, and so do
// the two candidates of every step the walk takes on it, so the walk takes
// the same steps. The stages are walked at once, each by one member, cut
// STAGE_K ways: more than that would keep more rows and columns than the
// grid cache holds for all of them together.
constexpr int STAGE_COUNT = 32;
constexpr int STAGE_K = 8;

struct Stage {
    int r0, c0, r1, c1;
    WalkSpace space;
};
Stage stages[STAGE_COUNT];
int stageCount = 0;
// The next stage a member takes, of the stages in order of their cells,
// the largest first. Reset before each job that the main thread announces
// (which pairs its release with every member's acquire); members only
// raise it.
std::atomic<int> nextStage{0};
int stageOrder[STAGE_COUNT];

void walkStage(Stage& stage)
{
    traceRegion(stage.space, stage.r0, stage.c0, stage.r1, stage.c1, zeroSums, zeroSums, STAGE_K);
}

// The job of every member: stages until none is left. Each stage places
// the cells of its own anti-diagonals only, and its space is its own.
void walkStages(int)
{
    for (int q = nextStage.fetch_add(1, std::memory_order_relaxed); q < stageCount;
         q = nextStage.fetch_add(1, std::memory_order_relaxed)) {
        walkStage(stages[stageOrder[q]]);
    }
}

long long stageCells(const Stage& stage)
{
    return static_cast<long long>(stage.r1 - stage.r0 + 1) * (stage.c1 - stage.c0 + 1);
}

// Finds the stages of the rectangle, with one sweep shared by the team.
void cutIntoStages(int r1, int c1, int r2, int c2)
{
    const int h = r2 - r1 + 1;
    const int w = c2 - c1 + 1;
    const int sw = blockSide(w, STAGE_COUNT);
    const int kc = (w + sw - 1) / sw;
    WalkSpace whole{gridCache, CACHE_ENTRIES, 0, nullptr, r1, c1};
    PathSum* const row = reserve(whole, w);
    PathSum* const rowFrom = reserve(whole, w);
    PathSum* const crossCuts = reserve(whole, static_cast<std::size_t>(kc - 1) * h);
    std::fill(row, row + w, PathSum{0});
    // The chain of a cell in the first row runs left along it.
    std::fill(rowFrom, rowFrom + w, PathSum{r1});
    SweepTask sweep{r1, c1, +1, h, w, row, nullptr, 0};
    sweep.rowFrom = rowFrom;
    sweep.crossCols = sw;
    sweep.crossCuts = crossCuts;
    sweepAllOnTeam(&sweep, 1);

    // From the last stage back: the path enters stage q in the row where
    // the chain of its exit cell crossed into it.
    stageCount = kc;
    int exitRow = r2;
    PathSum entry = rowFrom[w - 1];
    for (int q = kc - 1; q >= 0; --q) {
        assert(entry >= r1 && entry <= exitRow);
        const int entryRow = static_cast<int>(entry);
        stages[q] = Stage{entryRow, c1 + q * sw, exitRow, std::min(c2, c1 + (q + 1) * sw - 1), {}};
        if (q > 0) {
            entry = crossCuts[static_cast<std::ptrdiff_t>(q - 1) * h + (entryRow - r1)];
        }
        exitRow = entryRow;
    }
}

// Gives each stage its part of the grid cache, whose crossing rows are
// spent; false when the parts do not fit together.
bool spaceForStages()
{
    std::size_t used = 0;
    for (int q = 0; q < stageCount; ++q) {
        Stage& stage = stages[q];
        const std::size_t bound =
            regionBound(stage.r1 - stage.r0 + 1, stage.c1 - stage.c0 + 1, STAGE_K) + BASE_CELLS;
        if (used + bound > CACHE_ENTRIES) {
            return false;
        }
        // The table first, the stack of kept rows and columns after it.
        stage.space = WalkSpace{gridCache + used + BASE_CELLS, bound - BASE_CELLS, 0, gridCache + used, stage.r0,
                                stage.c0};
        used += bound;
    }
    return true;
}

void placeByStages(int r1, int c1, int r2, int c2)
{
    cutIntoStages(r1, c1, r2, c2);
    if (!spaceForStages()) {
        // One after the other in the whole cache, which any one stage fits.
        for (int q = 0; q < stageCount; ++q) {
            Stage& stage = stages[q];
            stage.space = WalkSpace{gridCache, CACHE_ENTRIES, 0, baseTable, stage.r0, stage.c0};
            walkStage(stage);
        }
        return;
    }
    for (int q = 0; q < stageCount; ++q) {
        stageOrder[q] = q;
    }
    std::stable_sort(stageOrder, stageOrder + stageCount,
                     [](int x, int y) { return stageCells(stages[x]) > stageCells(stages[y]); });
    nextStage.store(0, std::memory_order_relaxed);
    runOnTeam(walkStages);
}

// Rectangles of this many cells or more are placed by stages when a team
// is started: below it the crossing rows do not repay their sweep.
constexpr long long STAGED_CELLS = 1LL << 24;

} // namespace

void placePathByStages(int r1, int c1, int r2, int c2)
{
    placeByStages(r1, c1, r2, c2);
}

void placePath(int r1, int c1, int r2, int c2)
{
    if (teamSize > 1 && static_cast<long long>(r2 - r1 + 1) * (c2 - c1 + 1) >= STAGED_CELLS) {
        placeByStages(r1, c1, r2, c2);
        return;
    }
    WalkSpace whole{gridCache, CACHE_ENTRIES, 0, baseTable, r1, c1};
    traceRegion(whole, r1, c1, r2, c2, zeroSums, zeroSums, GRID_K);
}

void solveGrid(int threads)
{
    if (threads > 1 && static_cast<long long>(N) * N >= TEAM_GRID_CELLS) {
        startTeam(threads);
    }
    placePath(1, 1, N, N);
    stopTeam();
}
