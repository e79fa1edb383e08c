// The schedule of the sweep korvel-colsplit makes over a whole grid, shared
// by the team: how the cut into bands and tiles bounds it, and how one run
// went. The bounds come from the cut alone: the critical path (a band's
// tile waits for the band's tile to its left and the band above's tile
// below which it lies, so a path runs down the bands and across the
// tiles), the work shared by the members, and two schedules of tiles of
// equal cost with nothing lost in handing a tile over: the greedy one, which
// gives a free member the ready tile with the longest chain still below and
// right of it, and today's rule (team/parallel_sweep.cpp: a member carries
// on along its band, and the tile below goes to the queue for whoever is
// free). Each is given in tiles and in time, at the cost of a tile swept by
// one member alone and at the run's own median tile.
//
// In a build with the benchmark switch KORVEL_TILE_TIMES, the run whose
// call took the median time is shown tile by tile: when its tiles began and
// ended, their costs, the members' busy share, its critical chain (from the
// last tile back, each tile's predecessor being the one of the two it
// waited for that ended later) split into the chain's tiles and the waits
// between a tile's readiness and its start, and the two schedules fed with
// the run's own tile costs, beside the tile phase measured.
//
//   cmake -S . -B build-tiles -DCMAKE_BUILD_TYPE=Release -DKORVEL_TILE_TIMES=ON
//   cmake --build build-tiles --target korvel_sweep_schedule
//   KORVEL_THREADS=all build-tiles/bench/korvel_sweep_schedule 8000 21
//
// Arguments: N (2 to 65534), the runs (default 21), and "plain" for the
// sweep of a team that does not walk by stages (checkpoints, as the grid
// cache keeps them) instead of the one with crossing rows. B = 2147483647,
// P = 1000000007. KORVEL_THREADS and KORVEL_SWEEP_KERNEL as the programs
// read them.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/task.h"
#include "sweep/strip_sweep.h"
#include "team/environment.h"
#include "team/parallel_sweep.h"
#include "team/thread_team.h"

namespace {

using Clock = std::chrono::steady_clock;

// As korvel-colsplit cuts the whole grid (colsplit/staged_walk.cpp,
// colsplit/walk_back.h): into 64 stages of anti-diagonals when it walks by
// stages, into 16 blocks a side of checkpoints otherwise, none narrower than
// 128. The stages are as wide as
// korvel-colsplit makes them wherever the crossed anti-diagonals' cells fit
// its grid cache, which it widens them for otherwise.
constexpr int STAGES = 64;
constexpr int BLOCKS = 16;
constexpr int MIN_BLOCK = 128;

int blockSide(int side, int k)
{
    return std::min(side, std::max((side + k - 1) / k, MIN_BLOCK));
}

// The whole-grid sweep and its buffers.
struct Sweep {
    bool staged;
    std::vector<PathSum> row, rowFrom, crossCuts, rowCuts, colCuts;
    std::vector<std::ptrdiff_t> crossStarts;
    SweepTask task;
};

// Fills the buffers as the grid cache does before the sweep.
void prepare(Sweep& s)
{
    std::fill(s.row.begin(), s.row.end(), PathSum{0});
    std::fill(s.rowFrom.begin(), s.rowFrom.end(), PathSum{1});
}

void makeSweep(Sweep& s, int n, bool staged)
{
    s.staged = staged;
    s.row.assign(n, 0);
    if (staged) {
        const int sd = std::max((2 * n - 1 + STAGES - 1) / STAGES, MIN_BLOCK);
        // The k-th crossed anti-diagonal's cells, rows u0 .. u1, one after
        // the other.
        std::size_t cells = 0;
        for (int k = 1; k <= (2 * n - 2) / sd; ++k) {
            const int u0 = std::max(0, k * sd - (n - 1));
            const int u1 = std::min(n - 1, k * sd);
            s.crossStarts.push_back(static_cast<std::ptrdiff_t>(cells) - u0);
            cells += static_cast<std::size_t>(u1 - u0 + 1);
        }
        s.rowFrom.assign(n, 1);
        s.crossCuts.assign(cells, 0);
        s.task = SweepTask{.i0 = 1,
                           .j0 = 1,
                           .s = 1,
                           .h = n,
                           .w = n,
                           .row = s.row.data(),
                           .rowFrom = s.rowFrom.data(),
                           .crossDiagonals = sd,
                           .crossCuts = s.crossCuts.data(),
                           .crossStarts = s.crossStarts.data()};
        return;
    }
    const int b = blockSide(n, BLOCKS);
    const int k = (n + b - 1) / b;
    s.rowCuts.assign(static_cast<std::size_t>(k - 1) * n, 0);
    s.colCuts.assign(static_cast<std::size_t>(k - 1) * n, 0);
    s.task = SweepTask{.i0 = 1,
                       .j0 = 1,
                       .s = 1,
                       .h = n,
                       .w = n,
                       .row = s.row.data(),
                       .cutRows = b,
                       .cutCols = b,
                       .rowCuts = s.rowCuts.data(),
                       .colCuts = s.colCuts.data()};
}

// Milliseconds of one call of sweepAllOnTeam.
double timeSweep(Sweep& s)
{
    prepare(s);
    const Clock::time_point begun = Clock::now();
    sweepAllOnTeam(&s.task, 1);
    return std::chrono::duration<double, std::milli>(Clock::now() - begun).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The cut of one sweep's job: bands down, tiles across, tile t at band
// t / across, column t % across.
struct Cut {
    int bands, across;
};

// Makespan of the tiles' schedule on the members, the tiles taking cost[t]
// each and handed over at no cost: greedy (a free member takes the ready
// tile with the longest chain still below and right of it, the upper band
// first among equals) or today's rule (the member that readies tiles runs
// the band's next one first and queues the one below; free members take
// the queue's oldest).
double schedule(const Cut& cut, const std::vector<double>& cost, int members, bool greedy)
{
    const int tiles = cut.bands * cut.across;
    std::vector<int> waiting(tiles);
    for (int t = 0; t < tiles; ++t) {
        waiting[t] = (t % cut.across > 0) + (t / cut.across > 0);
    }
    std::vector<int> ready{0};
    std::size_t head = 0; // the rule's queue is ready[head ..]
    std::vector<int> running(members, -1);
    std::vector<double> freeAt(members, 0.0);
    const auto chain = [&](int t) { return (cut.bands - 1 - t / cut.across) + (cut.across - 1 - t % cut.across); };
    const auto take = [&]() {
        if (greedy) {
            if (ready.empty()) {
                return -1;
            }
            std::size_t best = 0;
            for (std::size_t k = 1; k < ready.size(); ++k) {
                const int a = ready[k], b = ready[best];
                if (chain(a) > chain(b) || (chain(a) == chain(b) && a / cut.across < b / cut.across)) {
                    best = k;
                }
            }
            const int t = ready[best];
            ready[best] = ready.back();
            ready.pop_back();
            return t;
        }
        return head < ready.size() ? ready[head++] : -1;
    };
    double now = 0;
    double end = 0;
    // Invariant: every member with running[m] >= 0 ends that tile at
    // freeAt[m] >= now; the others are free at now.
    for (int done = 0; done < tiles;) {
        for (int m = 0; m < members; ++m) {
            if (running[m] < 0) {
                const int t = take();
                if (t < 0) {
                    break;
                }
                running[m] = t;
                freeAt[m] = now + cost[t];
            }
        }
        int m = -1;
        for (int k = 0; k < members; ++k) {
            if (running[k] >= 0 && (m < 0 || freeAt[k] < freeAt[m])) {
                m = k;
            }
        }
        now = freeAt[m];
        end = std::max(end, now);
        const int t = running[m];
        running[m] = -1;
        ++done;
        int next[2];
        int readied = 0;
        if (t % cut.across + 1 < cut.across && --waiting[t + 1] == 0) {
            next[readied++] = t + 1;
        }
        if (t / cut.across + 1 < cut.bands && --waiting[t + cut.across] == 0) {
            next[readied++] = t + cut.across;
        }
        if (!greedy && readied > 0) {
            // The member carries on with the first; the second is queued.
            running[m] = next[0];
            freeAt[m] = now + cost[next[0]];
            if (readied == 2) {
                ready.push_back(next[1]);
            }
        } else {
            for (int k = 0; k < readied; ++k) {
                ready.push_back(next[k]);
            }
        }
    }
    return end;
}

void bounds(const Cut& cut, int members, const char* what, double tile)
{
    const int tiles = cut.bands * cut.across;
    const std::vector<double> equal(tiles, 1.0);
    const double path = cut.bands + cut.across - 1;
    const double work = static_cast<double>(tiles) / members;
    const double greedy = schedule(cut, equal, members, true);
    const double rule = schedule(cut, equal, members, false);
    std::printf("model, tiles of equal cost t = %s (%.2f us), handed over at no cost:\n", what, tile * 1000);
    std::printf("  critical path     %6.0f t  %7.3f ms\n", path, path * tile);
    std::printf("  work / members    %6.1f t  %7.3f ms\n", work, work * tile);
    std::printf("  greedy schedule   %6.0f t  %7.3f ms  speed-up %.2f over one member\n", greedy, greedy * tile,
                tiles / greedy);
    std::printf("  today's rule      %6.0f t  %7.3f ms  speed-up %.2f over one member\n", rule, rule * tile,
                tiles / rule);
}

// Of the two tiles tile t waits for, the one that ended later; -1 for the
// first tile, which waits for none.
int waitedFor(const Cut& cut, const std::vector<SharedTile>& run, int t)
{
    const int left = t % cut.across > 0 ? t - 1 : -1;
    const int above = t / cut.across > 0 ? t - cut.across : -1;
    int before = left;
    if (above >= 0 && (before < 0 || run[above].ended > run[before].ended)) {
        before = above;
    }
    return before;
}

// The critical chain, back from the tile that ended last: its tiles, the
// time spent in them, and the waits between a tile's readiness and its start.
struct Chain {
    int length;
    double inTiles, waits;
};

Chain criticalChain(const Cut& cut, const std::vector<SharedTile>& run, const std::vector<double>& cost)
{
    const int tiles = cut.bands * cut.across;
    int t = 0;
    for (int k = 1; k < tiles; ++k) {
        if (run[k].ended > run[t].ended) {
            t = k;
        }
    }
    Chain chain{0, 0, 0};
    for (;;) {
        ++chain.length;
        chain.inTiles += cost[t];
        const int before = waitedFor(cut, run, t);
        if (before < 0) {
            break;
        }
        chain.waits += static_cast<double>(run[t].begun - run[before].ended) / 1e6;
        t = before;
    }
    return chain;
}

// The tiles that began before both that they wait for had ended: none, in a
// sound schedule.
int tilesBegunEarly(const Cut& cut, const std::vector<SharedTile>& run)
{
    const int tiles = cut.bands * cut.across;
    int early = 0;
    for (int k = 0; k < tiles; ++k) {
        const bool afterLeft = k % cut.across == 0 || run[k].begun >= run[k - 1].ended;
        const bool afterAbove = k / cut.across == 0 || run[k].begun >= run[k - cut.across].ended;
        early += afterLeft && afterAbove ? 0 : 1;
    }
    return early;
}

void showWaits(const char* what, const std::vector<double>& w)
{
    if (w.empty()) {
        return;
    }
    double sum = 0;
    for (double x : w) {
        sum += x;
    }
    std::printf("  %-16s %zu tiles, wait from readiness to start: median %.2f us, mean %.2f us, max %.1f us\n", what,
                w.size(), median(w), sum / static_cast<double>(w.size()), *std::max_element(w.begin(), w.end()));
}

// Each tile's wait from its readiness (the later end of the two it waited
// for) to its start, apart for the tiles run by the member that ran the
// later of the two (carried on, or taken back from the queue) and those run
// by another member (from the queue, or from its sleep).
void showWaitsByMember(const Cut& cut, const std::vector<SharedTile>& run)
{
    const int tiles = cut.bands * cut.across;
    std::vector<double> same, other;
    for (int k = 1; k < tiles; ++k) {
        const int before = waitedFor(cut, run, k);
        const double wait = static_cast<double>(run[k].begun - run[before].ended) / 1e3;
        (run[k].member == run[before].member ? same : other).push_back(wait);
    }
    showWaits("same member", same);
    showWaits("another member", other);
}

// The run's tiles, as the job noted them.
void showRun(const Cut& cut, const std::vector<SharedTile>& run, Clock::time_point::rep called, double callMs,
             int members, double oneMs)
{
    const int tiles = cut.bands * cut.across;
    std::vector<double> cost(tiles);
    std::int64_t first = run[0].begun, last = run[0].ended;
    int byWorkers = 0;
    for (int t = 0; t < tiles; ++t) {
        cost[t] = static_cast<double>(run[t].ended - run[t].begun) / 1e6;
        first = std::min(first, run[t].begun);
        last = std::max(last, run[t].ended);
        byWorkers += run[t].member != 0;
    }
    const double phase = static_cast<double>(last - first) / 1e6;
    double busy = 0;
    for (double c : cost) {
        busy += c;
    }
    std::printf("the run of median call, %.3f ms:\n", callMs);
    std::printf("  first tile began %.3f ms after the call, the last ended %.3f ms before its return\n",
                static_cast<double>(first - called) / 1e6, callMs - static_cast<double>(last - called) / 1e6);
    std::printf("  tile phase       %.3f ms, speed-up %.2f over one member's sweep; %d of %d tiles run by workers\n",
                phase, oneMs / phase, byWorkers, tiles);
    std::printf(
        "  tiles            median %.2f us, mean %.2f us (%.2f x one member's); members busy %.0f%% of the phase\n",
        median(cost) * 1000, busy / tiles * 1000, busy / tiles / (oneMs / tiles), 100 * busy / (members * phase));
    std::printf("  order            %d tiles began before one they wait for had ended\n", tilesBegunEarly(cut, run));
    showWaitsByMember(cut, run);
    const Chain chain = criticalChain(cut, run, cost);
    std::printf("  critical chain   %d tiles (the cut's critical path: %d): %.3f ms in its tiles, %.3f ms waiting "
                "between a tile's readiness and its start\n",
                chain.length, cut.bands + cut.across - 1, chain.inTiles, chain.waits);
    std::printf("model, the run's own tile costs, handed over at no cost: greedy %.3f ms, today's rule %.3f ms, "
                "against the tile phase of %.3f ms\n",
                schedule(cut, cost, members, true), schedule(cut, cost, members, false), phase);
}

} // namespace

int main(int argc, char** argv)
{
    const int n = argc > 1 ? std::atoi(argv[1]) : 0;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 21;
    const bool staged = !(argc > 3 && std::strcmp(argv[3], "plain") == 0);
    if (n < 2 || n > 65534 || runs < 1 || argc > 4) {
        std::fprintf(stderr, "usage: korvel_sweep_schedule N [RUNS [plain]]  (2 <= N <= 65534)\n");
        return 2;
    }
    int threads = 1;
    if (!readSweepEnvironment("korvel_sweep_schedule", threads)) {
        return 2;
    }
    N = n;
    B = 2147483647;
    P = 1000000007;
    Sweep sweep;
    makeSweep(sweep, n, staged);

    // One member: the caller sweeps it alone.
    std::vector<double> alone;
    for (int r = 0; r < runs; ++r) {
        alone.push_back(timeSweep(sweep));
    }
    const double oneMs = median(alone);

    startTeam(threads);
    const int members = teamSize;
    timeSweep(sweep); // the job's pages touched once
    std::vector<double> calls;
    std::vector<std::vector<SharedTile>> tiles;
    std::vector<Clock::time_point::rep> calledAt;
    int tileCount = 0;
    for (int r = 0; r < runs; ++r) {
        prepare(sweep);
        const Clock::time_point begun = Clock::now();
        sweepAllOnTeam(&sweep.task, 1);
        calls.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begun).count());
        calledAt.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(begun.time_since_epoch()).count());
        tileCount = lastSharedJobTiles(nullptr, 0);
        tiles.emplace_back(tileCount);
        lastSharedJobTiles(tiles.back().data(), tileCount);
    }
    const SharedTile& lastTile = tiles[0][tileCount - 1];
    const Cut cut{lastTile.band + 1, lastTile.column + 1};
    const int tileWidth = (n + cut.across - 1) / cut.across;

    std::printf("korvel_sweep_schedule: N = %d, kernel %s, %d members, %s, %d runs\n", n,
                sweepKernelName(selectedSweepKernel()), members,
                staged ? "crossing rows (walked by stages)" : "checkpoints (not walked by stages)", runs);
    std::printf("cut: %d bands of about %d rows x %d tiles of about %d columns = %d tiles; critical path %d "
                "tiles, average parallelism %.2f\n",
                cut.bands, (n + cut.bands - 1) / cut.bands, cut.across, tileWidth, tileCount,
                cut.bands + cut.across - 1, static_cast<double>(tileCount) / (cut.bands + cut.across - 1));
    std::printf("one member (the caller's sweep): median %.3f ms (%.2f us a tile of the cut)\n", oneMs,
                oneMs / tileCount * 1000);
    std::printf("team: call median %.3f ms (min %.3f, max %.3f), speed-up %.2f over one member\n", median(calls),
                *std::min_element(calls.begin(), calls.end()), *std::max_element(calls.begin(), calls.end()),
                oneMs / median(calls));
    bounds(cut, members, "one member's tile", oneMs / tileCount);
    if (members == 1 || tiles[0][0].member < 0) {
        std::printf("(tile by tile only in a build with -DKORVEL_TILE_TIMES=ON, on a team of more than one)\n");
        return 0;
    }
    // The run whose call took the median time.
    std::vector<int> order(runs);
    for (int r = 0; r < runs; ++r) {
        order[r] = r;
    }
    std::sort(order.begin(), order.end(), [&](int a, int b) { return calls[a] < calls[b]; });
    const int r = order[runs / 2];
    std::vector<double> cost;
    for (const SharedTile& t : tiles[r]) {
        cost.push_back(static_cast<double>(t.ended - t.begun) / 1e6);
    }
    showRun(cut, tiles[r], calledAt[r], calls[r], members, oneMs);
    bounds(cut, members, "the run's median tile", median(cost));
    return 0;
}
