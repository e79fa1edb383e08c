#include "colsplit/grid_cache.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cassert>
#include <cstddef>
#if KORVEL_RULE_SWITCHES
#include <cstdlib>
#include <cstring>
#endif

#include "colsplit/placed_path.h"
#include "colsplit/solve_rules.h"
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

// solveGrid's phases: its start, the team started, the whole grid swept and
// the path placed, on the main thread, which alone sweeps the whole grid.
enum Phase { SOLVE_BEGUN, TEAM_STARTED, GRID_SWEPT, PATH_PLACED, PHASES };
#if KORVEL_PHASE_TIMES
std::chrono::steady_clock::time_point phaseAt[PHASES];
bool phaseSeen[PHASES];
#endif

// The first time since solveGrid began that the phase ends, noted.
void endPhase([[maybe_unused]] Phase phase)
{
#if KORVEL_PHASE_TIMES
    if (!phaseSeen[phase]) {
        phaseSeen[phase] = true;
        phaseAt[phase] = std::chrono::steady_clock::now();
    }
#endif
}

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

// Blocks across a side of a region cut k ways: no more than k, and no more
// than blocks of MIN_BLOCK would make; never more than a larger side has.
constexpr int cutsUpTo(int side, int k)
{
    return std::min(k, (side + MIN_BLOCK - 1) / MIN_BLOCK);
}

// The entries traceRegion keeps for a region of h x w cells cut k ways and
// for the blocks it walks, the table apart: at most that, and no less for a
// larger region, so that a region's bound covers every block inside it.
constexpr std::size_t regionBound(int h, int w, int k)
{
    if (static_cast<long long>(h) * w <= BASE_CELLS) {
        return 0;
    }
    return static_cast<std::size_t>(cutsUpTo(h, k) - 1) * w + static_cast<std::size_t>(cutsUpTo(w, k) - 1) * h + w +
           regionBound(blockSide(h, k), blockSide(w, k), INNER_K);
}

// The kept rows and columns, and the working row, of each region between
// the whole rectangle and the block being walked: a stack, each region's
// entries above its parent's. On a team the whole rectangle may be walked
// by stages instead, after a sweep that keeps the crossing rows of every
// stage's first anti-diagonal.
//
// Why regionBound at MAX_SIDE bounds every stack a walk builds, whatever N
// and whatever region it starts from:
// - traceRegion keeps (kr - 1) * w + (kc - 1) * h + w entries for a region
//   of h x w cells, with kr = ceil(h / blockSide(h, k)) <= cutsUpTo(h, k),
//   since a block side is at least ceil(h / k) and at least MIN_BLOCK (or
//   all of h); likewise kc.
// - The region it enters next is at most one of its blocks, at most
//   blockSide(h, k) x blockSide(w, k), cut INNER_K ways.
// - blockSide and cutsUpTo never shrink as the side grows, so neither does
//   regionBound: a smaller region, or a block clipped by the walk, is
//   bounded by the bound of the larger one.
// By induction on the depth, the stack below any region is within the
// region's bound, and every region is within MAX_SIDE x MAX_SIDE; reserve
// checks it all the same.
//
// A rectangle walked by stages keeps a row of sums and crossing rows and
// the cells of its crossed anti-diagonals: stageWidthFor widens the stages
// until they fit, which stages of a thirty-second of the anti-diagonals
// always do, with at most 31 crossed anti-diagonals of at most MAX_SIDE
// cells each.
constexpr std::size_t cacheBound()
{
    return regionBound(MAX_SIDE, MAX_SIDE, GRID_K);
}
constexpr std::size_t CACHE_ENTRIES = cacheBound();
static_assert(CACHE_ENTRIES >= 33 * static_cast<std::size_t>(MAX_SIDE), "stages of a thirty-second fit the grid cache");
// 17.5 MiB, the bulk of what korvel-colsplit's help gives as reserved: a
// change of the cut rule that moves it must move that figure too.
static_assert(CACHE_ENTRIES == 2289664, "the grid cache's size is stated in korvel-colsplit's help");
PathSum gridCache[CACHE_ENTRIES];

static_assert(BASE_CELLS <= TABLE_CELLS, "every region walked in a table fits sweepTable");
PathSum baseTable[TABLE_ENTRIES];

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
    // False for a stage after the first, whose start cell the stage before
    // places as its last.
    bool placesStart = true;
};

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
    const SweepTask sweep{.i0 = r0, .j0 = c0, .s = +1, .h = h, .w = w, .row = work, .leftIn = left,
                          .cutRows = bh, .cutCols = bw, .rowCuts = rowCuts, .colCuts = colCuts};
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

// The anti-diagonals of a stage of an h x w rectangle: a STAGE_COUNT-th of
// them, or MIN_BLOCK where that is more, and more where the crossed
// anti-diagonals' cells would not fit the grid cache beside the sweep's
// row (see cacheBound).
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
    const SweepTask sweep{.i0 = r1, .j0 = c1, .s = +1, .h = h, .w = w, .row = row, .rowFrom = rowFrom,
                          .crossDiagonals = sd, .crossCuts = crossCuts, .crossStarts = crossStarts};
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

// The rules of the selected kernel; a benchmark build may have its two
// choices forced by the environment, so that both sides of each can be
// timed in one program (bench/solve_rules.sh).
const SolveRules& rules()
{
    return solveRules(selectedSweepKernel());
}

#if KORVEL_RULE_SWITCHES
// 1 or 0 when the variable is set to yes or no, -1 otherwise.
int forcedChoice(const char* variable, const char* yes, const char* no)
{
    const char* const value = std::getenv(variable);
    if (value != nullptr && std::strcmp(value, yes) == 0) {
        return 1;
    }
    return value != nullptr && std::strcmp(value, no) == 0 ? 0 : -1;
}
#endif

bool walksByStages(long long cells)
{
    const SolveRules& r = rules();
    if (teamSize == 1 || cells < r.teamCells) {
        return false;
    }
#if KORVEL_RULE_SWITCHES
    if (const int forced = forcedChoice("KORVEL_BENCH_WALK", "staged", "plain"); forced >= 0) {
        return forced == 1;
    }
#endif
    if (teamSize >= r.wideStagedTeam) {
        return true;
    }
    return teamSize >= r.stagedTeam && cells >= r.stagedCells && cells < r.stagedMaxCells;
}

bool startsTeamWithSweep(long long cells)
{
#if KORVEL_RULE_SWITCHES
    if (const int forced = forcedChoice("KORVEL_BENCH_TEAM_START", "with-sweep", "before"); forced >= 0) {
        return forced == 1;
    }
#endif
    return cells <= rules().teamWithSweepCells;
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
#if KORVEL_PHASE_TIMES
    std::fill(phaseSeen, phaseSeen + PHASES, false);
#endif
    endPhase(SOLVE_BEGUN);
    const long long cells = static_cast<long long>(N) * N;
    if (threads > 1 && cells >= rules().teamCells) {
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

namespace {

// The answer's lines are formatted on the team from this many on, the
// paths of N = 16385 and more: on shorter ones waking the sleeping members
// would cost a good part of what they save. The path is cut into
// ANSWER_PIECES pieces, several for each member, so that one that lost its
// core holds up no more than a piece (bench/tuning.md, "The answer on the
// team").
constexpr int TEAM_ANSWER_LINES = 1 << 15;
constexpr int ANSWER_PIECES = 256;

// The pieces of the answer: piece q is the path's cells
// q * pieceCells .. and its text lies in the grid cache, whose sums are spent
// by now, CELL_LINE_CHARS bytes a cell from the piece's first (bytes of the
// cache's storage, which char may write). Set by the main thread before the
// job, whose announcement releases them to the members; each member writes
// only the sums, sizes and text of the pieces it took, which the main
// thread reads once runOnTeam has seen every member return.
int pieceCells = 0;
int pieceCount = 0;
std::atomic<int> nextPiece{0};
PathSum pieceSums[ANSWER_PIECES];
std::size_t pieceSizes[ANSWER_PIECES];
const char* pieceText[ANSWER_PIECES];

static_assert(static_cast<std::size_t>(2 * MAX_SIDE) * CELL_LINE_CHARS <= sizeof gridCache,
              "the answer's text fits in the grid cache");

void formatPieces(int)
{
    for (int q = nextPiece.fetch_add(1, std::memory_order_relaxed); q < pieceCount;
         q = nextPiece.fetch_add(1, std::memory_order_relaxed)) {
        const int k0 = q * pieceCells;
        const int k1 = std::min(2 * N - 1, k0 + pieceCells);
        PathSum sum = 0;
        for (int k = k0; k < k1; ++k) {
            sum += F(pathCells[k].row, pathCells[k].col, B, P);
        }
        pieceSums[q] = sum;
        char* const text = reinterpret_cast<char*>(gridCache) + static_cast<std::size_t>(k0) * CELL_LINE_CHARS;
        pieceSizes[q] = formatCellLines(k0, k1, text);
        pieceText[q] = text;
    }
}

} // namespace

bool writeAnswerOnTeam()
{
    const int lines = 2 * N - 1;
    if (teamSize == 1 || lines < TEAM_ANSWER_LINES) {
        return false;
    }
    pieceCells = (lines + ANSWER_PIECES - 1) / ANSWER_PIECES;
    pieceCount = (lines + pieceCells - 1) / pieceCells;
    nextPiece.store(0, std::memory_order_relaxed);
    runOnTeam(formatPieces);
    PathSum total = 0;
    for (int q = 0; q < pieceCount; ++q) {
        total += pieceSums[q];
    }
    writeAnswer(total, pieceText, pieceSizes, pieceCount);
    return true;
}

SolvePhases solvePhases()
{
#if KORVEL_PHASE_TIMES
    const auto between = [](Phase from, Phase to) {
        if (!phaseSeen[from] || !phaseSeen[to]) {
            return -1.0;
        }
        return std::chrono::duration<double, std::milli>(phaseAt[to] - phaseAt[from]).count();
    };
    // A grid walked in one table is swept as it is walked.
    const Phase swept = phaseSeen[GRID_SWEPT] ? GRID_SWEPT : TEAM_STARTED;
    return SolvePhases{between(SOLVE_BEGUN, TEAM_STARTED), between(TEAM_STARTED, swept), between(swept, PATH_PLACED)};
#else
    return SolvePhases{-1, -1, -1};
#endif
}
