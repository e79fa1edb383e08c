#include "colsplit/staged_walk.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstddef>

#include "colsplit/phase_hook.h"
#include "colsplit/walk_back.h"
#include "sweep/strip_sweep.h"
#include "team/parallel_sweep.h"
#include "team/thread_team.h"

namespace {

// On a team the rectangle is cut into stages of anti-diagonals, bands of
// i + j, whose path pieces are independent once the path's cell on each
// stage's first anti-diagonal is known: a path has one cell on every
// anti-diagonal, so every stage holds the same number of the path's cells,
// whatever the path's shape. One sweep over the rectangle carries, for
// every cell, the row where the walk's chain from it met its stage's first
// anti-diagonal (sweepCrossingPatch); the path's entries follow back from
// its end cell, one stage's first anti-diagonal at a time. Each piece is
// then walked alone, as placePath walks a rectangle, in the rectangle from
// the cell where the path enters its stage to the one where it enters the
// next (or the end cell), with zero sums around it, and still takes
// placePath's steps. A stage w anti-diagonals wide puts its piece in a
// rectangle of h x (w + 2 - h) cells, at most (w/2 + 1)^2 where the piece
// runs down the diagonal and w + 1 along an edge.
// Counted from the entry cell (less the sum there, which changes neither
// walk's choices), a stage's sum at a cell is that of a best path from the
// entry cell; put after a best path to the entry cell, that is a path from
// the rectangle's start, so the stage's sum is at most placePath's, and
// equal along the path, whose part from the entry cell is a best path from
// it. Off the path it falls short where every best path to the cell passes
// above or left of the entry cell, through rows or columns the stage's
// rectangle leaves out. So at a cell of the path past the entry cell:
// - where placePath's walk steps up, the cell above is on the path, in the
//   rectangle, with the same sum, and the sum to the left is the zero
//   boundary or at most placePath's, which was no larger than that: up here
//   too;
// - where it goes left, the cell to the left is on the path, with the same
//   sum, and either the cell is on the rectangle's first row, which the
//   walk leaves to the left anyway, or placePath's sum above was smaller,
//   and here it is at most that: left here too.
// The pieces are walked at once, each by one member, cut STAGE_K ways: at
// the largest grid a stage is N/32 anti-diagonals wide, so its rectangle's
// sides add up to about N/32 and its blocks are no larger than MIN_BLOCK,
// walked in tables at once. A level of blocks in between would sweep the
// blocks along the path again, and restart the kernel's strips at each of
// them (bench/tuning.md, "Stages of the walk").
constexpr int STAGE_K = 16;

// A stage's piece: the rectangle from the cell where the path enters the
// stage to the one where it enters the next, which this stage places and the
// next does not, or to the end cell.
struct Stage {
    int r0, c0, r1, c1;
    bool placesStart;
    WalkSpace space;
};
Stage stages[STAGE_COUNT];
int stageCount = 0;
// Where each crossed anti-diagonal keeps its cells' crossing rows.
std::ptrdiff_t crossStarts[STAGE_COUNT];
// The order the stages are taken in, the largest first, and the next one a
// member takes. Set before each job by the main thread, whose announcement
// releases them to every member that enters (an acquire); members only
// raise nextStage and nextTable, and each writes only the stages it took,
// their spaces, its own table and the cells of its own anti-diagonals.
int stageOrder[STAGE_COUNT];
std::atomic<int> nextStage{0};
// The tables at the start of the grid cache, one for each member that walks
// a stage, however many it walks: the stages walked one after the other by
// a member reuse the pages of its table, which the sweep before has mostly
// touched already, since a page touched first costs a fault, and a table
// of its own for every stage would fault every few of its rows
// (bench/tuning.md, "One table per member").
int stageTables = 0;
std::atomic<int> nextTable{0};

void walkStage(Stage& stage, WalkSpace& space)
{
    space.used = 0;
    space.startRow = stage.r0;
    space.startCol = stage.c0;
    space.placesStart = stage.placesStart;
    traceRegion(space, stage.r0, stage.c0, stage.r1, stage.c1, zeroSums, zeroSums, STAGE_K);
}

void walkStages(int)
{
    PathSum* table = nullptr;
    for (int q = nextStage.fetch_add(1, std::memory_order_relaxed); q < stageCount;
         q = nextStage.fetch_add(1, std::memory_order_relaxed)) {
        if (table == nullptr) {
            // Members that take a stage are at most the stages, and at most
            // the team, which does not change while the job runs.
            const int t = nextTable.fetch_add(1, std::memory_order_relaxed);
            assert(t < stageTables);
            table = gridCache + static_cast<std::size_t>(t) * TABLE_ENTRIES;
        }
        Stage& stage = stages[stageOrder[q]];
        stage.space.table = table;
        walkStage(stage, stage.space);
    }
}

long long stageCells(const Stage& stage)
{
    return static_cast<long long>(stage.r1 - stage.r0 + 1) * (stage.c1 - stage.c0 + 1);
}

// The cells of the crossed anti-diagonals of an h x w rectangle cut into
// stages of sd anti-diagonals, and, when starts is not null, where each
// keeps them one after the other: the k-th's cells are rows u0 .. u1 of the
// rectangle, kept from starts[k-1] + u0 on.
std::size_t crossedCells(int h, int w, int sd, std::ptrdiff_t* starts)
{
    std::size_t cells = 0;
    for (int k = 1; k <= (h + w - 2) / sd; ++k) {
        const int u0 = std::max(0, k * sd - (w - 1));
        const int u1 = std::min(h - 1, k * sd);
        if (starts != nullptr) {
            starts[k - 1] = static_cast<std::ptrdiff_t>(cells) - u0;
        }
        cells += static_cast<std::size_t>(u1 - u0 + 1);
    }
    return cells;
}

// A rectangle walked by stages keeps a row of sums and crossing rows and
// the cells of its crossed anti-diagonals: stageWidthFor widens the stages
// until they fit, which stages of a thirty-second of the anti-diagonals
// always do, with at most 31 crossed anti-diagonals of at most MAX_SIDE
// cells each.
static_assert(CACHE_ENTRIES >= 33 * static_cast<std::size_t>(MAX_SIDE), "stages of a thirty-second fit the grid cache");

// The anti-diagonals of a stage of an h x w rectangle: a STAGE_COUNT-th of
// them, or MIN_BLOCK where that is more, and more where the crossed
// anti-diagonals' cells would not fit the grid cache beside the sweep's
// row.
int stageWidthFor(int h, int w)
{
    int sd = std::max((h + w - 1 + STAGE_COUNT - 1) / STAGE_COUNT, MIN_BLOCK);
    // Invariant: stages of sd anti-diagonals are no more than STAGE_COUNT.
    while (2 * static_cast<std::size_t>(w) + crossedCells(h, w, sd, nullptr) > CACHE_ENTRIES) {
        sd += sd / 16 + 1;
    }
    return sd;
}

// Sweeps the rectangle carrying crossing rows, on the team, and finds the
// path's piece in every stage of sd anti-diagonals, into
// stages[0 .. stageCount-1].
void findStages(int r1, int c1, int r2, int c2, int sd)
{
    const int h = r2 - r1 + 1;
    const int w = c2 - c1 + 1;
    // The end cell's anti-diagonal, counted from the start cell's; stage q
    // begins on anti-diagonal q * sd, and the crossed ones are those up to
    // the end cell's.
    const int last = h + w - 2;
    const int crossed = last / sd;
    assert(crossed <= STAGE_COUNT);
    // The crossed anti-diagonals' cells one after the other: the sweep
    // writes every entry, so the tables and stacks of the stages that reuse
    // them later find their pages touched.
    const std::size_t cells = crossedCells(h, w, sd, crossStarts);
    WalkSpace whole{gridCache, CACHE_ENTRIES, 0, nullptr, r1, c1};
    PathSum* const row = reserve(whole, w);
    PathSum* const rowFrom = reserve(whole, w);
    PathSum* const crossCuts = reserve(whole, cells);
    std::fill(row, row + w, PathSum{0});
    // The chain of a cell in the first row runs left along it.
    std::fill(rowFrom, rowFrom + w, PathSum{r1});
    const SweepTask sweep{.i0 = r1,
                          .j0 = c1,
                          .s = +1,
                          .h = h,
                          .w = w,
                          .row = row,
                          .rowFrom = rowFrom,
                          .crossDiagonals = sd,
                          .crossCuts = crossCuts,
                          .crossStarts = crossStarts};
    sweepAllOnTeam(&sweep, 1);
    endPhase(GRID_SWEPT);

    // The entry row of the stage before the k-th crossed anti-diagonal, of
    // the chain from its cell in row i.
    const auto entryBefore = [&](int k, int i) { return crossCuts[crossStarts[k - 1] + (i - r1)]; };
    // A stage begins on every crossed anti-diagonal but the end cell's.
    stageCount = std::max(1, (last + sd - 1) / sd);
    assert(stageCount <= STAGE_COUNT);
    PathSum entry = last > 0 && last % sd == 0 ? entryBefore(crossed, r2) : rowFrom[w - 1];
    // Invariant: the path enters stage q+1 at (exitRow, exitCol), or ends
    // there, and its pieces in the stages after q are found.
    int exitRow = r2;
    int exitCol = c2;
    for (int q = stageCount - 1; q >= 0; --q) {
        const int entryRow = static_cast<int>(entry);
        const int entryCol = r1 + c1 + q * sd - entryRow;
        assert(entryRow >= r1 && entryRow <= exitRow && entryCol >= c1 && entryCol <= exitCol);
        stages[q] = Stage{entryRow, entryCol, exitRow, exitCol, q == 0, {}};
        if (q > 0) {
            entry = entryBefore(q, entryRow);
        }
        exitRow = entryRow;
        exitCol = entryCol;
    }
}

// Parts the grid cache, whose crossing rows are spent by now, among the
// stages walked at once: first the members' tables, then each stage's stack
// of kept rows and columns. False when the parts do not fit together.
bool spaceForStages()
{
    stageTables = std::min(stageCount, teamSize);
    std::size_t used = static_cast<std::size_t>(stageTables) * TABLE_ENTRIES;
    if (used > CACHE_ENTRIES) {
        return false;
    }
    for (int q = 0; q < stageCount; ++q) {
        Stage& stage = stages[q];
        const std::size_t bound = regionBound(stage.r1 - stage.r0 + 1, stage.c1 - stage.c0 + 1, STAGE_K);
        if (used + bound > CACHE_ENTRIES) {
            return false;
        }
        stage.space = WalkSpace{gridCache + used, bound, 0, nullptr, 0, 0};
        used += bound;
    }
    return true;
}

} // namespace

void placePathByStages(int r1, int c1, int r2, int c2)
{
    placePathByStages(r1, c1, r2, c2, stageWidthFor(r2 - r1 + 1, c2 - c1 + 1));
}

void placePathByStages(int r1, int c1, int r2, int c2, int stageWidth)
{
    findStages(r1, c1, r2, c2, stageWidth);
    if (!spaceForStages()) {
        // One after the other in the whole cache, which any one stage fits.
        WalkSpace whole{gridCache, CACHE_ENTRIES, 0, baseTable, r1, c1};
        for (int q = 0; q < stageCount; ++q) {
            walkStage(stages[q], whole);
        }
        return;
    }
    for (int q = 0; q < stageCount; ++q) {
        stageOrder[q] = q;
    }
    std::stable_sort(stageOrder, stageOrder + stageCount,
                     [](int x, int y) { return stageCells(stages[x]) > stageCells(stages[y]); });
    nextStage.store(0, std::memory_order_relaxed);
    nextTable.store(0, std::memory_order_relaxed);
    runOnTeam(walkStages);
}
