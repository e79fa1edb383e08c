#include "core/parallel_sweep.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstdint>

#include "core/strip_sweep.h"
#include "core/thread_team.h"

namespace {

// How a shared sweep is cut. Each sweep's rows are cut into bands of a few
// kernel strips, and each band into tiles of columns. Tile c of a band may
// run once the band's tile c-1 and the band above's tile c are done: then
// the sweep's row holds the band above's final values over the tile's
// columns, and the band's edge column holds the value left of the tile. Any
// member runs any ready tile, so a member that stalls holds up only the
// tiles below and right of its own.
//
// A band is several strips: the row segment of a tile comes from another
// core once per band, and the strips below its first read it where the
// first left it, in this core's cache.
constexpr int STRIPS_PER_BAND = 4;
constexpr std::int64_t SHARED_SWEEP_CELLS = std::int64_t{1} << 23;

// Capacities of one job. A call that would exceed any of them runs its
// sweeps one after the other on the caller instead, with the same results;
// the solvers' largest jobs stay well inside (korvel-colsplit's whole grid
// is one sweep of 512 bands and 65534 edge rows).
constexpr int MAX_SWEEPS = 1 << 14;
constexpr int MAX_BANDS = 1 << 15;
constexpr int MAX_EDGES = 1 << 16;

struct Band {
    int sweep;
    int u0, u1;     // rows of the sweep
    PathSum* edge;  // edge[s*(u-u0)]: the column left of the next tile, at the end the last values
    bool keepLast;  // edge is lastOut itself
};

// A band's state: twice its tiles done, plus one while a member runs its
// next tile. Every member reads the states of the bands it passes over, so
// each has a cache line of its own. It only grows during a job: a band's
// done count never falls, and tilesDone(g) >= tilesDone(g+1) for the bands
// g, g+1 of one sweep, since a tile waits for the one above.
struct alignas(64) BandState {
    std::atomic<int> value;
};

// Everything one shared job is made of. sweepAllOnTeam fills it on the
// main thread before runOnTeam announces the job (whose release pairs with
// the acquire of each worker that enters), so the plain fields are only read
// by the members; the atomics are what the members change. runOnTeam is
// never re-entered and only the main thread calls it, so there is one job
// at a time and the next one is built only after every member has left.
struct SharedJob {
    const SweepTask* tasks;
    int taskCount;
    int firstBand[MAX_SWEEPS + 1];  // the bands of sweep x: firstBand[x] .. firstBand[x+1]-1
    int tileColumns[MAX_SWEEPS];
    int tileCount[MAX_SWEEPS];
    Band bands[MAX_BANDS];
    // Edge columns of the bands that have no lastOut rows to keep them in.
    PathSum edgeStore[MAX_EDGES];

    BandState bandState[MAX_BANDS];
    // Hints for the search, only ever raised, so relaxed: every band before
    // firstOpenBand[x] is done, every sweep before firstOpenSweep is done.
    std::atomic<int> firstOpenBand[MAX_SWEEPS];
    std::atomic<int> firstOpenSweep;
    // Tiles not yet done: the job ends when it reaches 0.
    std::atomic<long long> tilesLeft;
};
SharedJob job;

// The sleep protocol, which outlives the jobs: tileEvents is raised after
// every tile, and sleepers counts the members that may be waiting on it.
// Both only ever change by read-modify-writes, and atomic arithmetic wraps,
// so tileEvents wrapping around is harmless: a waiter compares for equality.
std::atomic<int> tileEvents{0};
std::atomic<int> sleepers{0};

int tilesDone(int g)
{
    return job.bandState[g].value.load(std::memory_order_acquire) >> 1;
}

// A sweep with checkpoint columns is cut into about this many tiles across.
constexpr int CUT_TILES_ACROSS = 16;

int tileColumnsFor(int w, int cutCols)
{
    // Each tile restarts the skewed strip, which costs a band's height in
    // steps; tiles of a twelfth of the width keep a dozen bands of a sweep
    // workable at once.
    const int tile = w <= 1024 ? w : std::clamp(w / 12, 1024, 4096);
    if (cutCols == 0 || cutCols >= w) {
        return tile;
    }
    // Checkpoint columns restart the strip anyway, so tiles that end on them
    // add no restarts of their own: blocks wider than a tile are split
    // evenly, and narrower ones are taken a few at a time, as many as keep
    // the members busy without sleeping between tiles.
    if (cutCols >= tile) {
        return cutCols / ((cutCols + tile - 1) / tile);
    }
    return std::max(1, w / CUT_TILES_ACROSS / cutCols) * cutCols;
}

// The band that starts at row u0 ends after at most rows rows, and never
// past the end of the lastOut rows or of a block of checkpoint rows.
int bandEnd(const SweepTask& t, int u0, int rows)
{
    int end = std::min(t.h, u0 + rows);
    if (u0 < t.lastRows) {
        end = std::min(end, t.lastRows);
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

// Rows u0 .. u1-1 of the sweep over columns v0 .. v1-1: in is the column
// left of v0 and out receives column v1-1 (null: zeros, and not kept). A
// checkpoint column inside the range ends one kernel call, and the next
// starts from the column where it is kept. The checkpoints on the range's
// edges are copied, before anyone else may read the row or the edge.
void sweepPiece(const SweepTask& t, int u0, int u1, int v0, int v1, PathSum* out, const PathSum* in)
{
    for (int v = v0; v < v1;) {
        int end = v1;
        PathSum* o = out;
        if (t.cutCols > 0 && (v / t.cutCols + 1) * t.cutCols < v1) {
            end = (v / t.cutCols + 1) * t.cutCols;
            o = colCut(t, end, u0);
        }
        sweepTile(t.i0 + t.s * u0, t.j0 + t.s * v, t.s, u1 - u0, end - v, t.row + t.s * v, o, in);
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

// Why no member sleeps while a tile is ready. A tile becomes ready only
// when a member finishes the tile above or to its left, and that member
// then, in this order: publishes its band's state (release), counts the
// tile off tilesLeft and raises tileEvents (seq_cst), and reads sleepers
// (seq_cst), notifying when it is not 0. A member about to sleep reads
// tileEvents, raises sleepers, searches once more and only then waits for
// tileEvents to move from the value it read (all seq_cst). In the single
// order of these seq_cst operations either the finisher's read of sleepers
// comes after the sleeper's raise, and the finisher notifies after its own
// raise of tileEvents; or it comes before, and then so does that raise,
// and the sleeper's wait, after its own raise of sleepers, reads the new
// value and does not block. Either way the sleeper goes on, and its next
// read of tileEvents reads the finisher's read-modify-write or a later one
// of the same chain, which carries the finisher's band state with it, so
// its next search sees the tile. A member that gives a band back with its
// next tile not ready yet (runBand) is not asleep: it searches again, under
// the same protocol.
void tileDone()
{
    const bool last = job.tilesLeft.fetch_sub(1, std::memory_order_seq_cst) == 1;
    tileEvents.fetch_add(1, std::memory_order_seq_cst);
    // A done tile readies at most the one below and the one to its right,
    // which its own member goes on with; the last one ends the job.
    if (sleepers.load(std::memory_order_seq_cst) > 0) {
        if (last) {
            tileEvents.notify_all();
        } else {
            tileEvents.notify_one();
        }
    }
}

bool tileReady(int g, int c)
{
    const int x = job.bands[g].sweep;
    return c < job.tileCount[x] && (g == job.firstBand[x] || tilesDone(g - 1) > c);
}

// Runs tiles of band g, which the caller has taken at tile c, for as long as
// the next one is ready: its edge column and row segment are still in this
// core's cache. Then gives the band back.
void runBand(int g, int c)
{
    BandState& state = job.bandState[g];
    for (;;) {
        const Band& band = job.bands[g];
        const SweepTask& t = job.tasks[band.sweep];
        const int c0 = c * job.tileColumns[band.sweep];
        const int wc = std::min(job.tileColumns[band.sweep], t.w - c0);
        const bool last = c == job.tileCount[band.sweep] - 1;
        PathSum* out = last && !band.keepLast ? nullptr : band.edge;
        sweepPiece(t, band.u0, band.u1, c0, c0 + wc, out, c == 0 ? leftOf(t, band.u0) : band.edge);
        ++c;
        // Done, still taken: the band below may start on the tile. The
        // release pairs with the acquire of whoever reads the state before
        // running a tile that needs this one's row segment or edge.
        state.value.store(2 * c + 1, std::memory_order_release);
        tileDone();
        if (!tileReady(g, c)) {
            state.value.store(2 * c, std::memory_order_release);
            // The band above may have finished the tile between the look and
            // the giving back: keeping the band then saves a move to another
            // core. (Nothing is lost without it: the caller searches again.)
            int seen = 2 * c;
            if (!tileReady(g, c) || !state.value.compare_exchange_strong(seen, seen | 1, std::memory_order_acq_rel)) {
                return;
            }
        }
    }
}

// Takes a ready tile, lowest sweep and band first, runs it and as many
// after it in its band as are ready, and returns true; false when no tile
// is ready just now.
bool runReadyTile()
{
    for (int x = job.firstOpenSweep.load(std::memory_order_relaxed); x < job.taskCount; ++x) {
        const int end = job.firstBand[x + 1];
        int g = job.firstOpenBand[x].load(std::memory_order_relaxed);
        // The done bands at the front are skipped from now on.
        while (g < end && tilesDone(g) == job.tileCount[x]) {
            ++g;
        }
        if (g > job.firstOpenBand[x].load(std::memory_order_relaxed)) {
            job.firstOpenBand[x].store(g, std::memory_order_relaxed);
        }
        if (g == end) {
            // A done sweep at the front is skipped from now on too.
            int front = x;
            job.firstOpenSweep.compare_exchange_strong(front, x + 1, std::memory_order_relaxed);
            continue;
        }
        // Since tilesDone(g) >= tilesDone(g+1), a band with none done below
        // one with none done cannot start, nor can any after it.
        for (; g < end; ++g) {
            int state = job.bandState[g].value.load(std::memory_order_acquire);
            const int c = state >> 1;
            if (c == job.tileCount[x] || (state & 1) != 0) {
                continue;
            }
            if (!tileReady(g, c)) {
                if (c == 0) {
                    break;
                }
                continue;
            }
            // Taking the band fails if another member took it or ran a
            // tile of it since the look above.
            if (job.bandState[g].value.compare_exchange_strong(state, state | 1, std::memory_order_acq_rel)) {
                runBand(g, c);
                return true;
            }
        }
    }
    return false;
}

// The job every member runs; it never throws (the kernels and the
// bookkeeping do not), so runOnTeam always sees every member return.
void sweepTiles(int)
{
    while (job.tilesLeft.load(std::memory_order_acquire) > 0) {
        if (runReadyTile()) {
            continue;
        }
        // No tile is ready: after a moment's spin, sleep until one is done.
        // A sleeping member leaves its core idle, and the system then moves
        // a member that lost its core mid-tile onto it.
        bool found = false;
        for (int spin = 0; spin < 64 && !found; ++spin) {
            for (int k = 0; k < 32; ++k) {
                cpuRelax();
            }
            found = runReadyTile();
        }
        if (found) {
            continue;
        }
        const int events = tileEvents.load(std::memory_order_seq_cst);
        sleepers.fetch_add(1, std::memory_order_seq_cst);
        if (job.tilesLeft.load(std::memory_order_seq_cst) > 0 && !runReadyTile()) {
            tileEvents.wait(events, std::memory_order_seq_cst);
        }
        sleepers.fetch_sub(1, std::memory_order_seq_cst);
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

void sweepOnCaller(const SweepTask& t)
{
    // As few kernel calls as the lastOut rows and the checkpoints allow.
    for (int u0 = 0; u0 < t.h;) {
        const int u1 = bandEnd(t, u0, t.h);
        sweepPiece(t, u0, u1, 0, t.w, u0 < t.lastRows ? t.lastOut + t.s * u0 : nullptr, leftOf(t, u0));
        u0 = u1;
    }
}

} // namespace

void sweepAllOnTeam(const SweepTask* tasks, int count)
{
    if (teamSize == 1 || teamBusy()) {
        for (int x = 0; x < count; ++x) {
            sweepOnCaller(tasks[x]);
        }
        return;
    }
    const int rows = sweepBandRows() * STRIPS_PER_BAND;
    long long bandTotal = 0;
    long long edgeTotal = 0;
    for (int x = 0; x < count; ++x) {
        bandTotal += bandsOf(tasks[x], rows);
        edgeTotal += tasks[x].h - tasks[x].lastRows;
    }
    if (count > MAX_SWEEPS || bandTotal > MAX_BANDS || edgeTotal > MAX_EDGES) {
        for (int x = 0; x < count; ++x) {
            sweepOnCaller(tasks[x]);
        }
        return;
    }
    job.tasks = tasks;
    job.taskCount = count;
    int g = 0;
    int edges = 0;
    long long tiles = 0;
    for (int x = 0; x < count; ++x) {
        const SweepTask& t = tasks[x];
        job.firstBand[x] = g;
        job.firstOpenBand[x].store(g, std::memory_order_relaxed);
        // Checkpoints are kept for forward sweeps only, where they index
        // like the row and the rows.
        assert(t.s == 1 || (t.cutRows == 0 && t.cutCols == 0));
        job.tileColumns[x] = tileColumnsFor(t.w, t.cutCols);
        job.tileCount[x] = (t.w + job.tileColumns[x] - 1) / job.tileColumns[x];
        const int others = t.h - t.lastRows;
        for (int u0 = 0; u0 < t.h; ++g) {
            const int u1 = bandEnd(t, u0, rows);
            Band& band = job.bands[g];
            band.sweep = x;
            band.u0 = u0;
            band.u1 = u1;
            band.keepLast = u0 < t.lastRows;
            // The edge column is indexed like lastOut, backwards for s = -1.
            const int offset = u0 - t.lastRows;
            band.edge = band.keepLast ? t.lastOut + t.s * u0
                                      : job.edgeStore + edges + (t.s > 0 ? offset : others - 1 - offset);
            job.bandState[g].value.store(0, std::memory_order_relaxed);
            tiles += job.tileCount[x];
            u0 = u1;
        }
        edges += others;
    }
    job.firstBand[count] = g;
    job.firstOpenSweep.store(0, std::memory_order_relaxed);
    job.tilesLeft.store(tiles, std::memory_order_relaxed);
    runOnTeam(sweepTiles);
}

void sweepWhereItPays(const SweepTask* tasks, int count)
{
    // Waking workers that sleep takes a few hundred microseconds on a busy
    // or virtual machine, a millisecond at worst: only sweeps that take a
    // thread about as long are worth sharing.
    std::int64_t cells = 0;
    bool banded = false;
    for (int x = 0; x < count; ++x) {
        cells += static_cast<std::int64_t>(tasks[x].h) * tasks[x].w;
        banded = banded || tasks[x].h >= 2 * STRIPS_PER_BAND * sweepBandRows();
    }
    if (cells >= SHARED_SWEEP_CELLS && banded) {
        sweepAllOnTeam(tasks, count);
        return;
    }
    for (int x = 0; x < count; ++x) {
        sweepOnCaller(tasks[x]);
    }
}
