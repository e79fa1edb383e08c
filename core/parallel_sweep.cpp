#include "core/parallel_sweep.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "core/strip_sweep.h"
#include "core/thread_team.h"

namespace {

// A shared sweep is cut into bands of a few kernel strips and each
// band into tiles of columns. Tile c of a band may run once the band's tile
// c-1 and the band above's tile c are done: then the row holds the band
// above's final values over the tile's columns, and the band's edge column
// holds the value left of the tile. Any member runs any ready tile, so a
// member that stalls holds up only the tiles below and right of its own.
constexpr int MAX_BANDS = 1 << 15;
// A band is several strips: the row segment of a tile comes from another
// core once per band, and the strips below its first read it where the
// first left it, in this core's cache.
constexpr int STRIPS_PER_BAND = 4;
constexpr int MAX_SWEEPS = 1 << 14;
constexpr std::int64_t SHARED_SWEEP_CELLS = std::int64_t{1} << 23;
constexpr int MAX_EDGES = 1 << 16;

struct Band {
    int sweep;
    int u0, u1;     // rows of the sweep
    PathSum* edge;  // edge[s*(u-u0)]: the column left of the next tile, at the end the last values
    bool keepLast;  // edge is lastOut itself
};

Band bands[MAX_BANDS];
// A band's state: twice its tiles done, plus one while a member runs its
// next tile. Every member reads the states of the bands it passes over, so
// each has a cache line of its own.
struct alignas(64) BandState {
    std::atomic<int> value;
};
BandState bandState[MAX_BANDS];

int tilesDoneOf(int g)
{
    return bandState[g].value.load(std::memory_order_acquire) >> 1;
}

const SweepTask* jobTasks;
int jobTaskCount;
int firstBand[MAX_SWEEPS + 1];   // the bands of sweep x: firstBand[x] .. firstBand[x+1]-1
int tileColumns[MAX_SWEEPS];
int tileCount[MAX_SWEEPS];
std::atomic<int> firstOpenBand[MAX_SWEEPS];  // every band before it is done
std::atomic<int> firstOpenSweep{0};          // every sweep before it is done
std::atomic<long long> tilesLeft{0};

// Edge columns of the bands that have no lastOut rows to keep them in.
PathSum edgeStore[MAX_EDGES];

int tileColumnsFor(int w)
{
    // Each tile restarts the skewed strip, which costs a band's height in
    // steps; tiles of a twelfth of the width keep a dozen bands of a sweep
    // workable at once.
    return w <= 1024 ? w : std::clamp(w / 12, 1024, 4096);
}

// Raised whenever a tile is done, for the members that sleep on it while no
// tile is ready.
std::atomic<int> tileEvents{0};
std::atomic<int> sleepers{0};
std::atomic<long long> workerTiles{0};

void tileDone()
{
    const bool last = tilesLeft.fetch_sub(1, std::memory_order_seq_cst) == 1;
    tileEvents.fetch_add(1, std::memory_order_seq_cst);
    // A done tile readies at most the one below; the last one ends the job.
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
    const int x = bands[g].sweep;
    return c < tileCount[x] && (g == firstBand[x] || tilesDoneOf(g - 1) > c);
}

// Runs tiles of band g, which the caller has taken at tile c, for as long as
// the next one is ready: its edge column and row segment are still in this
// core's cache. Then gives the band back.
void runBand(int g, int c, int member)
{
    for (;;) {
        const Band& band = bands[g];
        const SweepTask& t = jobTasks[band.sweep];
        const int c0 = c * tileColumns[band.sweep];
        const int wc = std::min(tileColumns[band.sweep], t.w - c0);
        const bool last = c == tileCount[band.sweep] - 1;
        PathSum* out = last && !band.keepLast ? nullptr : band.edge;
        sweepTile(t.i0 + t.s * band.u0, t.j0 + t.s * c0, t.s, band.u1 - band.u0, wc, t.row + t.s * c0, out,
                  c == 0 ? nullptr : band.edge);
        if (member != 0) workerTiles.fetch_add(1, std::memory_order_relaxed);
        ++c;
        // Done, still taken: the band below may start on the tile.
        bandState[g].value.store(2 * c + 1, std::memory_order_release);
        tileDone();
        if (!tileReady(g, c)) {
            bandState[g].value.store(2 * c, std::memory_order_release);
            // The band above may have finished the tile between the look
            // and the giving back, waking a member that found the band
            // still taken: look once more.
            int state = 2 * c;
            if (!tileReady(g, c) ||
                !bandState[g].value.compare_exchange_strong(state, state | 1, std::memory_order_acq_rel)) {
                return;
            }
        }
    }
}

// Takes a ready tile, lowest sweep and band first, runs it and as many
// after it in its band as are ready, and returns true; false when no tile
// is ready just now.
bool runReadyTile(int member)
{
    for (int x = firstOpenSweep.load(std::memory_order_relaxed); x < jobTaskCount; ++x) {
        const int end = firstBand[x + 1];
        int g = firstOpenBand[x].load(std::memory_order_relaxed);
        // The done bands at the front are skipped from now on.
        while (g < end && tilesDoneOf(g) == tileCount[x]) {
            ++g;
        }
        if (g > firstOpenBand[x].load(std::memory_order_relaxed)) {
            firstOpenBand[x].store(g, std::memory_order_relaxed);
        }
        if (g == end) {
            // A done sweep at the front is skipped from now on too.
            int front = x;
            firstOpenSweep.compare_exchange_strong(front, x + 1, std::memory_order_relaxed);
            continue;
        }
        // Tiles done can only fall from one band to the next; a band with
        // none done below one with none done cannot start, nor can any
        // after it.
        for (; g < end; ++g) {
            int state = bandState[g].value.load(std::memory_order_acquire);
            const int c = state >> 1;
            if (c == tileCount[x] || (state & 1) != 0) {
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
            if (bandState[g].value.compare_exchange_strong(state, state | 1, std::memory_order_acq_rel)) {
                runBand(g, c, member);
                return true;
            }
        }
    }
    return false;
}

void sweepTiles(int member)
{
    while (tilesLeft.load(std::memory_order_acquire) > 0) {
        if (runReadyTile(member)) {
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
            found = runReadyTile(member);
        }
        if (found) {
            continue;
        }
        const int events = tileEvents.load(std::memory_order_seq_cst);
        sleepers.fetch_add(1, std::memory_order_seq_cst);
        if (tilesLeft.load(std::memory_order_seq_cst) > 0 && !runReadyTile(member)) {
            tileEvents.wait(events, std::memory_order_seq_cst);
        }
        sleepers.fetch_sub(1, std::memory_order_seq_cst);
    }
}

// Bands of a sweep: the lastOut rows in bands of the strip height, then the
// others, so that no band has lastOut for some of its rows only.
int bandsOf(const SweepTask& t, int rows)
{
    return (t.lastRows + rows - 1) / rows + (t.h - t.lastRows + rows - 1) / rows;
}

void sweepOnCaller(const SweepTask& t)
{
    sweepStrip(t.i0, t.j0, t.s, t.lastRows, t.w, t.row, t.lastOut);
    if (t.lastRows < t.h) {
        sweepStrip(t.i0 + t.s * t.lastRows, t.j0, t.s, t.h - t.lastRows, t.w, t.row, nullptr);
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
    jobTasks = tasks;
    jobTaskCount = count;
    int g = 0;
    int edges = 0;
    long long tiles = 0;
    for (int x = 0; x < count; ++x) {
        const SweepTask& t = tasks[x];
        firstBand[x] = g;
        firstOpenBand[x].store(g, std::memory_order_relaxed);
        tileColumns[x] = tileColumnsFor(t.w);
        tileCount[x] = (t.w + tileColumns[x] - 1) / tileColumns[x];
        const int others = t.h - t.lastRows;
        for (int u0 = 0; u0 < t.h; ++g) {
            const int u1 = std::min(u0 < t.lastRows ? t.lastRows : t.h, u0 + rows);
            Band& band = bands[g];
            band.sweep = x;
            band.u0 = u0;
            band.u1 = u1;
            band.keepLast = u0 < t.lastRows;
            // The edge column is indexed like lastOut, backwards for s = -1.
            const int offset = u0 - t.lastRows;
            band.edge = band.keepLast ? t.lastOut + t.s * u0
                                      : edgeStore + edges + (t.s > 0 ? offset : others - 1 - offset);
            bandState[g].value.store(0, std::memory_order_relaxed);
            tiles += tileCount[x];
            u0 = u1;
        }
        edges += others;
    }
    firstBand[count] = g;
    firstOpenSweep.store(0, std::memory_order_relaxed);
    tilesLeft.store(tiles, std::memory_order_relaxed);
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

long long tilesRunByWorkers()
{
    return workerTiles.load(std::memory_order_relaxed);
}
