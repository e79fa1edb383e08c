#include "team/parallel_sweep.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstdint>
#if KORVEL_TILE_TIMES
#include <chrono>
#endif

#include <sched.h>

#include "sweep/strip_sweep.h"
#include "team/thread_team.h"

namespace {

// How a shared sweep is cut. Each sweep's rows are cut into bands of a few
// kernel strips, and each band into tiles of columns. Tile c of a band may
// run once the band's tile c-1 and the band above's tile c are done: then
// the sweep's row holds the band above's final values over the tile's
// columns, and the band's edge column holds the value left of the tile.
// Each tile counts the tiles it still waits for; whoever finishes the last
// of them runs it next, or, when it readies two at once, queues one for a
// member that has nothing to run. A member that stalls thus holds up only
// the tiles below and right of its own, and no member looks for work while
// others run theirs: a member with none sleeps until a tile is queued.
//
// Tuning, chosen from the figures under the section of bench/tuning.md
// named beside each constant.
//
// A band is several strips: the row segment of a tile comes from another
// core once per band, and the strips below its first read it where the
// first left it, in this core's cache ("Chosen without a recorded figure").
constexpr int STRIPS_PER_BAND = 4;
// A sweep without checkpoint columns or crossing rows is cut into tiles of a
// TILES_ACROSS-th of its width, within these bounds (tileColumnsFor says
// why; "Chosen without a recorded figure").
constexpr int TILES_ACROSS = 12;
constexpr int MIN_TILE_COLUMNS = 1024;
constexpr int MAX_TILE_COLUMNS = 4096;
// A sweep with checkpoint columns is cut into about this many tiles across:
// more where its blocks are wide enough to split. A column of tiles, swept
// band after band, is the longest chain of a shared sweep, and a narrower
// one ends sooner ("Tiles across a sweep with checkpoints").
constexpr int CUT_TILES_ACROSS = 32;
// A sweep with crossing rows has no checkpoint columns, and each tile
// restarts the skewed strip for itself: it is cut into as few tiles across
// as keep the team busy, about CROSSING_SPARE_TILES more than its members'
// worth of tiles at once, and never more than CUT_TILES_ACROSS ("Tiles
// across a sweep with crossing rows").
constexpr int CROSSING_SPARE_TILES = 6;
// Wide blocks are split evenly into tiles of about a SPLIT_TILES_ACROSS-th
// of the width, but no narrower than MIN_SPLIT_TILE columns ("Wide blocks
// split into tiles").
constexpr int SPLIT_TILES_ACROSS = 32;
constexpr int MIN_SPLIT_TILE = 512;
// A member with no tile to run spins this many rounds of PAUSES_PER_ROUND
// pauses, about as long as a middle-sized sweep's tile phase, before it
// sleeps, to catch a tile that the members running will queue: a tile
// taken from the queue by a member that sleeps waits for its wake, and most
// steps down from a band to the next on a path through the sweep are such
// hand-overs, where steps right stay with the member that runs the band
// (bench/sweep_schedule.md). The spin ends with the job's last tile, so
// that no member spins past it, and yields the CPU every YIELD_EVERY_ROUNDS
// rounds, for a member woken onto it ("A member without a tile").
constexpr int SLEEP_SPIN_ROUNDS = 512;
constexpr int PAUSES_PER_ROUND = 32;
constexpr int YIELD_EVERY_ROUNDS = 32;

struct Band {
    int sweep;
    int u0, u1;    // rows of the sweep
    int firstTile; // the band's tile c is tile firstTile + c of the job
    bool lastOfSweep;
    bool keepLast;     // edge is lastOut itself
    PathSum* edge;     // edge[s*(u-u0)]: the column left of the next tile, at the end the last values
    PathSum* edgeFrom; // beside edge, the crossing rows of a sweep that carries them
};

// Everything one shared job is made of. sweepAllOnTeam fills it on the
// main thread before runOnTeam announces the job (whose release pairs with
// the acquire of each worker that enters), so the plain fields are only read
// by the members; the atomics are what the members change. runOnTeam is
// never re-entered and only the main thread calls it, so there is one job
// at a time, and the next one is built only after every member has left.
struct SharedJob {
    const SweepTask* tasks = nullptr;
    int taskCount = 0;
    int tileColumns[MAX_SWEEPS] = {};
    int tileCount[MAX_SWEEPS] = {};
    Band bands[MAX_BANDS] = {};
    int tileBand[MAX_TILES] = {};
    // Edge columns of the bands that have no lastOut rows to keep them in.
    PathSum edgeStore[MAX_EDGES] = {};
    PathSum edgeFromStore[MAX_EDGES] = {};

    // The two per-tile arrays are plain ints, set before the job is
    // announced and used through std::atomic_ref (waitingOf, placeOf) while
    // it runs: arrays of std::atomic would have to be constructed one by
    // one, which a compiler may do at start-up instead of leaving zero pages.
    //
    // waiting[t]: the tiles tile t still waits for, of the one to its left
    // and the one above. Its last decrement, an acquire-release
    // read-modify-write like the others, is made by a member that thereby
    // sees both tiles' rows and edges, and so runs tile t or queues it.
    int waiting[MAX_TILES] = {};
    // Queued tiles, in the order they became ready. A member claims a place
    // by raising readyTail and then writes the tile (release); places are
    // taken by raising readyHead, each at most once, and hold -1 until
    // written. Each tile is queued at most once a job, so places are never
    // reused within a job.
    int readyQueue[MAX_TILES] = {};
    std::atomic<int> readyTail{0};
    std::atomic<int> readyHead{0};
    // Tiles not yet done: the job ends when it reaches 0.
    std::atomic<long long> tilesLeft{0};
};
// Constant-initialized, so that it lies in zero pages until a job touches
// them: a run on one thread never does.
constinit SharedJob job;

static_assert(std::atomic_ref<int>::required_alignment <= alignof(int), "a plain int must be usable as an atomic");

std::atomic_ref<int> waitingOf(int tile)
{
    return std::atomic_ref<int>(job.waiting[tile]);
}

std::atomic_ref<int> placeOf(int place)
{
    return std::atomic_ref<int>(job.readyQueue[place]);
}

// The sleep protocol, which outlives the jobs: tileEvents is raised after
// every tile queued and when the job's last tile is done, and sleepers
// counts the members that may be waiting on it. Both only ever change by
// read-modify-writes, and atomic arithmetic wraps, so tileEvents wrapping
// around is harmless: a waiter compares for equality.
std::atomic<int> tileEvents{0};
std::atomic<int> sleepers{0};
// Tiles run by members other than member 0, for the tests to see that work
// was shared.
std::atomic<long long> workerTiles{0};
// Calls of sweepAllOnTeam that ran as a job, for the tests to see which
// calls fell back to the caller. Only the main thread raises it.
std::atomic<long long> sharedJobs{0};

#if KORVEL_TILE_TIMES
// Who ran each tile of the job, and when: written by that member alone,
// read by the main thread once every member has left the job, which
// runOnTeam's close orders after their writes.
int tileMember[MAX_TILES];
std::int64_t tileBegun[MAX_TILES];
std::int64_t tileEnded[MAX_TILES];

std::int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
#endif

int tileColumnsFor(int w, int cutCols)
{
    // Each tile restarts the skewed strip, which costs a band's height in
    // steps; tiles of a twelfth of the width keep a dozen bands of a sweep
    // workable at once.
    const int tile =
        w <= MIN_TILE_COLUMNS ? std::max(w, 1) : std::clamp(w / TILES_ACROSS, MIN_TILE_COLUMNS, MAX_TILE_COLUMNS);
    if (cutCols == 0 || cutCols >= w) {
        return tile;
    }
    // Checkpoint columns restart the strip anyway, so tiles that end on them
    // add no restarts of their own. Wide blocks are split evenly into
    // tiles, so that each member has several across the sweep: with only a
    // tile or so per member, a member that falls behind holds up the bands
    // below it. The split stops at MIN_SPLIT_TILE, where the strip's restart
    // in every tile, a band's height in steps, would cost more than the
    // spread saves. Narrow blocks are taken a few at a time, as many as keep
    // the members busy without sleeping between tiles.
    if (cutCols >= 2 * MIN_SPLIT_TILE) {
        const int target = std::max(MIN_SPLIT_TILE, (w + SPLIT_TILES_ACROSS - 1) / SPLIT_TILES_ACROSS);
        return cutCols / ((cutCols + target - 1) / target);
    }
    return std::max(1, w / CUT_TILES_ACROSS / cutCols) * cutCols;
}

// The band that starts at row u0 ends after at most rows rows, and never
// past the end of the lastOut rows or of a block of checkpoint rows. A
// sweep with crossing rows, which a team shares from its first tile to its
// last, begins and ends in bands of one strip, as many as the team has
// members: the members take up the first bands, and leave the last, a
// tile's time apart, and a strip's tile takes a quarter of a band's
// ("Thin bands at a sweep's ends").
int bandEnd(const SweepTask& t, int u0, int rows)
{
    int end = std::min(t.h, u0 + rows);
    if (t.rowFrom) {
        const int strip = rows / STRIPS_PER_BAND;
        const int ends = teamSize * strip;
        const int tail = std::max(ends, (t.h - ends) / strip * strip);
        end = std::min(end, u0 < ends || u0 >= tail ? u0 + strip : tail);
    }
    if (u0 < t.lastOutRows) {
        end = std::min(end, t.lastOutRows);
    }
    if (t.cutRows > 0) {
        end = std::min(end, (u0 / t.cutRows + 1) * t.cutRows);
    }
    return end;
}

const PathSum* leftOf(const SweepTask& t, int u0)
{
    return t.leftIn ? t.leftIn + t.s * u0 : nullptr;
}

PathSum* colCut(const SweepTask& t, int v, int u0)
{
    return t.colCuts + static_cast<std::ptrdiff_t>(v / t.cutCols - 1) * t.h + u0;
}

// sweepTaskRange for a sweep with crossing rows, in one kernel call: out
// and outFrom receive column v1-1 and are never null, since they carry the
// column from one tile to the next in place; in and inFrom are the column
// left of v0 (in null: zeros).
void sweepCrossingTaskRange(const SweepTask& t, int u0, int u1, int v0, int v1, PathSum* out, PathSum* outFrom,
                            const PathSum* in, const PathSum* inFrom)
{
    // Left of the sweep every chain starts afresh, in its own row.
    sweepCrossingPatch(CrossingPatch{.i0 = t.i0 + u0,
                                     .j0 = t.j0 + v0,
                                     .h = u1 - u0,
                                     .w = v1 - v0,
                                     .row = t.row + v0,
                                     .rowFrom = t.rowFrom + v0,
                                     .lastOut = out,
                                     .lastFrom = outFrom,
                                     .leftIn = in,
                                     .leftFrom = v0 == 0 ? nullptr : inFrom,
                                     .crossFrom = t.i0 + t.j0,
                                     .crossEvery = t.crossDiagonals,
                                     .crossCuts = t.crossCuts,
                                     .cutStart = t.crossStarts,
                                     .cutRow = u0});
}

// Rows u0 .. u1-1 of the sweep over columns v0 .. v1-1: in is the column
// left of v0 and out receives column v1-1 (null: zeros, and not kept). A
// checkpoint column inside the range ends one kernel call, and the next
// starts from the column where it is kept. The checkpoints on the range's
// edges are copied, before anyone else may read the row or the edge.
void sweepTaskRange(const SweepTask& t, int u0, int u1, int v0, int v1, PathSum* out, const PathSum* in)
{
    for (int v = v0; v < v1;) {
        int end = v1;
        PathSum* o = out;
        if (t.cutCols > 0 && (v / t.cutCols + 1) * t.cutCols < v1) {
            end = (v / t.cutCols + 1) * t.cutCols;
            o = colCut(t, end, u0);
        }
        sweepPatch(Patch{.i0 = t.i0 + t.s * u0,
                         .j0 = t.j0 + t.s * v,
                         .s = t.s,
                         .h = u1 - u0,
                         .w = end - v,
                         .row = t.row + t.s * v,
                         .lastOut = o,
                         .leftIn = in});
        in = o;
        v = end;
    }
    if (t.cutCols > 0 && v1 % t.cutCols == 0 && v0 < v1 && v1 < t.w) {
        assert(out != nullptr);
        std::copy(out, out + (u1 - u0), colCut(t, v1, u0));
    }
    if (t.cutRows > 0 && u1 % t.cutRows == 0 && u1 < t.h) {
        std::copy(t.row + v0, t.row + v1, t.rowCuts + static_cast<std::ptrdiff_t>(u1 / t.cutRows - 1) * t.w + v0);
    }
}

// Why no member sleeps while a tile is queued, or after the last is done.
// A member that queues a tile, or finishes the last one, then raises
// tileEvents and reads sleepers (both seq_cst), notifying when it is not 0.
// A member about to sleep reads tileEvents, raises sleepers, looks at the
// queue and tilesLeft once more and only then waits for tileEvents to move
// from the value it read (all seq_cst). In the single order of these
// seq_cst operations either the notifier's read of sleepers comes after the
// sleeper's raise, and it notifies after its own raise of tileEvents; or it
// comes before, and then so does that raise, and the sleeper's wait, after
// its own raise of sleepers, reads the new value and does not block. Either
// way the sleeper goes on, and its next read of tileEvents reads the
// notifier's read-modify-write or a later one of the same chain, which
// carries what the notifier wrote before it: the queued tile, or the end.
void wakeOne()
{
    tileEvents.fetch_add(1, std::memory_order_seq_cst);
    if (sleepers.load(std::memory_order_seq_cst) > 0) {
        tileEvents.notify_one();
    }
}

void queueTile(int tile)
{
    const int place = job.readyTail.fetch_add(1, std::memory_order_relaxed);
    placeOf(place).store(tile, std::memory_order_release);
    wakeOne();
}

// The oldest queued tile, taken; -1 when none is queued, or the oldest
// place is claimed but not written yet (its writer wakes a member after
// writing it).
int takeQueuedTile()
{
    int head = job.readyHead.load(std::memory_order_acquire);
    for (;;) {
        if (head >= job.readyTail.load(std::memory_order_acquire)) {
            return -1;
        }
        const int tile = placeOf(head).load(std::memory_order_acquire);
        if (tile < 0) {
            return -1;
        }
        if (job.readyHead.compare_exchange_weak(head, head + 1, std::memory_order_acq_rel)) {
            return tile;
        }
    }
}

// True when tile t has waited for its last predecessor: the caller is the
// one to run or queue it.
bool lastWait(int t)
{
    return waitingOf(t).fetch_sub(1, std::memory_order_acq_rel) == 1;
}

// Runs the tile, then, for as long as finishing one readies another, that
// one: the band's next tile first, whose edge column is still in this
// core's cache; a second tile readied at the same time is queued.
void runTile(int tile, int member)
{
    for (;;) {
        const Band& band = job.bands[job.tileBand[tile]];
        const SweepTask& t = job.tasks[band.sweep];
        const int c = tile - band.firstTile;
        const int c0 = c * job.tileColumns[band.sweep];
        const int wc = std::min(job.tileColumns[band.sweep], t.w - c0);
        const bool last = c == job.tileCount[band.sweep] - 1;
#if KORVEL_TILE_TIMES
        tileMember[tile] = member;
        tileBegun[tile] = nowNs();
#endif
        if (t.rowFrom) {
            sweepCrossingTaskRange(t, band.u0, band.u1, c0, c0 + wc, band.edge, band.edgeFrom,
                                   c == 0 ? leftOf(t, band.u0) : band.edge, band.edgeFrom);
        } else {
            PathSum* out = last && !band.keepLast ? nullptr : band.edge;
            sweepTaskRange(t, band.u0, band.u1, c0, c0 + wc, out, c == 0 ? leftOf(t, band.u0) : band.edge);
        }
#if KORVEL_TILE_TIMES
        tileEnded[tile] = nowNs();
#endif
        if (member != 0) {
            workerTiles.fetch_add(1, std::memory_order_relaxed);
        }

        int next = -1;
        if (!last && lastWait(tile + 1)) {
            next = tile + 1;
        }
        if (!band.lastOfSweep) {
            const int below = (&band + 1)->firstTile + c;
            if (lastWait(below)) {
                if (next < 0) {
                    next = below;
                } else {
                    queueTile(below);
                }
            }
        }
        if (job.tilesLeft.fetch_sub(1, std::memory_order_seq_cst) == 1) {
            // The end: every member leaves.
            tileEvents.fetch_add(1, std::memory_order_seq_cst);
            if (sleepers.load(std::memory_order_seq_cst) > 0) {
                tileEvents.notify_all();
            }
        }
        if (next < 0) {
            return;
        }
        tile = next;
    }
}

// The job every member runs; it never throws (the kernels and the
// bookkeeping do not), so runOnTeam always sees every member return.
void runSharedSweepJob(int member)
{
    while (job.tilesLeft.load(std::memory_order_acquire) > 0) {
        int tile = takeQueuedTile();
        // None queued: after a spin, which reads only the queue's two ends
        // and the tiles left, sleep until one is queued. A sleeping member
        // leaves its core to the members that run tiles.
        for (int spin = 1; spin <= SLEEP_SPIN_ROUNDS && tile < 0 && job.tilesLeft.load(std::memory_order_acquire) > 0;
             ++spin) {
            for (int k = 0; k < PAUSES_PER_ROUND; ++k) {
                cpuRelax();
            }
            if (spin % YIELD_EVERY_ROUNDS == 0) {
                sched_yield();
            }
            tile = takeQueuedTile();
        }
        if (tile < 0) {
            const int events = tileEvents.load(std::memory_order_seq_cst);
            sleepers.fetch_add(1, std::memory_order_seq_cst);
            if (job.tilesLeft.load(std::memory_order_seq_cst) > 0 && (tile = takeQueuedTile()) < 0) {
                tileEvents.wait(events, std::memory_order_seq_cst);
            }
            sleepers.fetch_sub(1, std::memory_order_seq_cst);
        }
        if (tile >= 0) {
            runTile(tile, member);
        }
    }
}

// Bands of a sweep, cut as bandEnd cuts them, so that no band has lastOut
// for some of its rows only or crosses a checkpoint row.
int bandsOf(const SweepTask& t, int rows)
{
    int count = 0;
    for (int u0 = 0; u0 < t.h; u0 = bandEnd(t, u0, rows)) {
        ++count;
    }
    return count;
}

// Tiles across a sweep with crossing rows, cut into bands of that many rows.
// A cut of b bands and a tiles across has b * a tiles on a longest chain of
// b + a - 1, so the team finds about b * a / (b + a - 1) of them ready at
// once on average: the fewest across that make that
// CROSSING_SPARE_TILES more than its members.
int crossingTilesAcross(const SweepTask& t, int rows)
{
    const long long bands = bandsOf(t, rows);
    const long long wanted = teamSize + CROSSING_SPARE_TILES;
    int across = std::min(teamSize + CROSSING_SPARE_TILES, CUT_TILES_ACROSS);
    // Invariant: fewer than across tiles across would leave fewer than
    // wanted ready at once, or across is teamSize + CROSSING_SPARE_TILES.
    while (across < CUT_TILES_ACROSS && bands * across < wanted * (bands + across - 1)) {
        ++across;
    }
    return across;
}

// The columns of each tile of the sweep.
int tileColumnsOf(const SweepTask& t)
{
    if (t.rowFrom) {
        const int across = crossingTilesAcross(t, sweepStripRows() * STRIPS_PER_BAND);
        return std::max(1, (t.w + across - 1) / across);
    }
    return tileColumnsFor(t.w, t.cutCols);
}

void sweepOnCaller(const SweepTask& t)
{
    if (t.rowFrom) {
        // Its edge column is the job's: only the main thread sweeps with
        // crossing rows, and never while a job runs.
        assert(!teamBusy() && t.h <= MAX_EDGES && t.lastOutRows == 0);
        sweepCrossingTaskRange(t, 0, t.h, 0, t.w, job.edgeStore, job.edgeFromStore, leftOf(t, 0), job.edgeFromStore);
        return;
    }
    // As few kernel calls as the lastOut rows and the checkpoints allow.
    for (int u0 = 0; u0 < t.h;) {
        const int u1 = bandEnd(t, u0, t.h);
        sweepTaskRange(t, u0, u1, 0, t.w, u0 < t.lastOutRows ? t.lastOut + t.s * u0 : nullptr, leftOf(t, u0));
        u0 = u1;
    }
}

// The sweeps one after the other on the calling thread.
void sweepEachOnCaller(const SweepTask* tasks, int count)
{
    for (int x = 0; x < count; ++x) {
        sweepOnCaller(tasks[x]);
    }
}

// What a job of the sweeps takes of the job's arrays, with bands of that
// many rows cut as bandEnd cuts them.
struct JobSize {
    long long bands;
    long long tiles;
    long long edges;
};

JobSize jobSizeOf(const SweepTask* tasks, int count, int rows)
{
    JobSize size{0, 0, 0};
    for (int x = 0; x < count; ++x) {
        const int bandCount = bandsOf(tasks[x], rows);
        const int tileColumns = tileColumnsOf(tasks[x]);
        size.bands += bandCount;
        size.tiles += static_cast<long long>(bandCount) * ((tasks[x].w + tileColumns - 1) / tileColumns);
        size.edges += tasks[x].h - tasks[x].lastOutRows;
    }
    return size;
}

bool fitsOneJob(const JobSize& size, int count)
{
    return count <= MAX_SWEEPS && size.bands <= MAX_BANDS && size.tiles <= MAX_TILES && size.edges <= MAX_EDGES;
}

// Fills the job with the sweeps cut into bands of that many rows and the
// bands into tiles, as jobSizeOf counted them, each tile set to wait for the
// one to its left and the one above it where it has them, and the ready
// queue empty; returns the bands cut.
int cutIntoTiles(const SweepTask* tasks, int count, int rows, const JobSize& size)
{
    job.tasks = tasks;
    job.taskCount = count;
    job.readyTail.store(0, std::memory_order_relaxed);
    job.readyHead.store(0, std::memory_order_relaxed);
    int g = 0;
    int edges = 0;
    int tiles = 0;
    for (int x = 0; x < count; ++x) {
        const SweepTask& t = tasks[x];
        // Checkpoints are kept for forward sweeps only, where they index
        // like the row and the rows.
        assert(t.s == 1 || (t.cutRows == 0 && t.cutCols == 0));
        assert(!t.rowFrom ||
               (t.s == 1 && t.lastOutRows == 0 && t.cutRows == 0 && t.cutCols == 0 && t.crossDiagonals >= 0));
        job.tileColumns[x] = tileColumnsOf(t);
        const int across = (t.w + job.tileColumns[x] - 1) / job.tileColumns[x];
        job.tileCount[x] = across;
        const int others = t.h - t.lastOutRows;
        const int first = g;
        // The arrays' own sizes, at every entry written: a count above that
        // fell short of the job built would end here, not past their ends.
        assert(edges + others <= MAX_EDGES);
        for (int u0 = 0; u0 < t.h; ++g) {
            assert(g < MAX_BANDS && tiles + across <= MAX_TILES);
            const int u1 = bandEnd(t, u0, rows);
            Band& band = job.bands[g];
            band.sweep = x;
            band.u0 = u0;
            band.u1 = u1;
            band.firstTile = tiles;
            band.lastOfSweep = u1 == t.h;
            band.keepLast = u0 < t.lastOutRows;
            // The edge column is indexed like lastOut, backwards for s = -1.
            const int offset = u0 - t.lastOutRows;
            band.edge =
                band.keepLast ? t.lastOut + t.s * u0 : job.edgeStore + edges + (t.s > 0 ? offset : others - 1 - offset);
            // Only a sweep with crossing rows has them, and no lastOut rows:
            // its offsets are never negative.
            band.edgeFrom = t.rowFrom ? job.edgeFromStore + edges + offset : nullptr;
            for (int c = 0; c < across; ++c, ++tiles) {
                job.tileBand[tiles] = g;
                // No member is inside a job now, so plain stores do.
                job.waiting[tiles] = (c > 0) + (g > first);
                job.readyQueue[tiles] = -1;
            }
            u0 = u1;
        }
        edges += others;
    }
    assert(g == size.bands && tiles == size.tiles && edges == size.edges);
    job.tilesLeft.store(tiles, std::memory_order_relaxed);
    return g;
}

// Queues the tiles that wait for nothing, the first tile of every sweep:
// the first tile of each band that follows a sweep's last, or no band at
// all.
void queueFirstTiles(int bandCount)
{
    for (int b = 0; b < bandCount; ++b) {
        if ((b == 0 || job.bands[b - 1].lastOfSweep) && job.tileCount[job.bands[b].sweep] > 0) {
            const int place = job.readyTail.fetch_add(1, std::memory_order_relaxed);
            job.readyQueue[place] = job.bands[b].firstTile;
        }
    }
}

} // namespace

void sweepAllOnTeam(const SweepTask* tasks, int count)
{
    if (teamSize == 1 || teamBusy()) {
        sweepEachOnCaller(tasks, count);
        return;
    }
    const int rows = sweepStripRows() * STRIPS_PER_BAND;
    const JobSize size = jobSizeOf(tasks, count, rows);
    if (!fitsOneJob(size, count)) {
        sweepEachOnCaller(tasks, count);
        return;
    }
    queueFirstTiles(cutIntoTiles(tasks, count, rows, size));
    sharedJobs.fetch_add(1, std::memory_order_relaxed);
    runOnTeam(runSharedSweepJob);
}

void sweepWhereItPays(const SweepTask* tasks, int count, std::int64_t sharedFrom)
{
    std::int64_t cells = 0;
    bool banded = false;
    for (int x = 0; x < count; ++x) {
        cells += static_cast<std::int64_t>(tasks[x].h) * tasks[x].w;
        banded = banded || tasks[x].h >= 2 * STRIPS_PER_BAND * sweepStripRows();
    }
    if (cells >= sharedFrom && banded) {
        sweepAllOnTeam(tasks, count);
        return;
    }
    sweepEachOnCaller(tasks, count);
}

int lastSharedJobTiles(SharedTile* tiles, int capacity)
{
    // The job's cut stays in place until the next job is built, and its
    // bands are cut again as it cut them, from the tasks it was given.
    int count = 0;
    for (int x = 0; x < job.taskCount; ++x) {
        const int bandCount = bandsOf(job.tasks[x], sweepStripRows() * STRIPS_PER_BAND);
        for (int b = 0; b < bandCount; ++b) {
            for (int c = 0; c < job.tileCount[x]; ++c, ++count) {
                if (count >= capacity) {
                    continue;
                }
                tiles[count] = SharedTile{.sweep = x, .band = b, .column = c, .member = -1, .begun = 0, .ended = 0};
#if KORVEL_TILE_TIMES
                tiles[count].member = tileMember[count];
                tiles[count].begun = tileBegun[count];
                tiles[count].ended = tileEnded[count];
#endif
            }
        }
    }
    return count;
}

long long tilesRunByWorkers()
{
    return workerTiles.load(std::memory_order_relaxed);
}

long long sharedSweepJobs()
{
    return sharedJobs.load(std::memory_order_relaxed);
}
