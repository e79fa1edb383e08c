#include "core/parallel_sweep.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "core/strip_sweep.h"
#include "core/strip_sweep_kernels.h"
#include "core/thread_team.h"

namespace {

// A member's progress is its band count times PROGRESS_SPAN plus the
// columns it has finished in its current band: it only grows, so a band
// below never mistakes a later band's progress for too little, and a member
// that has moved on shows its earlier band as finished.
constexpr std::int64_t PROGRESS_SPAN = std::int64_t{1} << 20;

Progress memberProgress[MAX_TEAM];
// Bands each member has taken so far; each member touches only its own.
struct alignas(64) BandCount {
    std::int64_t bands;
};
BandCount memberBands[MAX_TEAM];

// The bands of one team job: each sweep's bands are consecutive, so the
// band above band g of a sweep is band g-1. bandTaker[g] says who took band
// g and as which of its bands: (bands << 8 | member) + 1, 0 until taken.
constexpr int MAX_BANDS = 1 << 15;
std::atomic<std::int64_t> bandTaker[MAX_BANDS];
std::atomic<int> nextBand{0};

const SweepTask* jobTasks;
int jobTaskCount;
int jobBandRows;
int firstBand[MAX_BANDS];  // firstBand[x]: the first band of sweep x
int jobBandCount;

// Bands of a sweep: the lastOut rows in bands of the band height, then the
// others, so that no band has lastOut for some of its rows only.
int bandsOf(const SweepTask& t, int rows)
{
    return (t.lastRows + rows - 1) / rows + (t.h - t.lastRows + rows - 1) / rows;
}

void sweepBands(int member)
{
    Progress& own = memberProgress[member];
    for (int g = nextBand.fetch_add(1, std::memory_order_relaxed); g < jobBandCount;
         g = nextBand.fetch_add(1, std::memory_order_relaxed)) {
        const int x = static_cast<int>(std::upper_bound(firstBand, firstBand + jobTaskCount, g) - firstBand) - 1;
        const SweepTask& t = jobTasks[x];
        const int k = g - firstBand[x];
        const std::int64_t bands = ++memberBands[member].bands;
        bandTaker[g].store((bands << 8 | member) + 1, std::memory_order_release);

        BandLink link{nullptr, 0, &own, bands * PROGRESS_SPAN,
                      std::clamp(t.w / 16, 32, 256)};
        if (k > 0) {
            // Band g-1 was taken before band g, so its taker is about to
            // have said who it is, if it has not already.
            awaitAtLeast(bandTaker[g - 1], 1);
            const std::int64_t above = bandTaker[g - 1].load(std::memory_order_acquire) - 1;
            link.upstream = &memberProgress[above & 0xff];
            link.upstreamBase = (above >> 8) * PROGRESS_SPAN;
        }
        const int lastBands = (t.lastRows + jobBandRows - 1) / jobBandRows;
        const int u0 = k < lastBands ? k * jobBandRows : t.lastRows + (k - lastBands) * jobBandRows;
        const int u1 = std::min(k < lastBands ? t.lastRows : t.h, u0 + jobBandRows);
        sweepBand(t.i0 + t.s * u0, t.j0, t.s, u1 - u0, t.w, t.row, k < lastBands ? t.lastOut + t.s * u0 : nullptr,
                  link);
    }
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
    const int rows = sweepBandRows();
    int bands = 0;
    for (int x = 0; x < count && bands <= MAX_BANDS; ++x) {
        bands += bandsOf(tasks[x], rows);
    }
    if (teamSize == 1 || teamBusy() || bands > MAX_BANDS || count > MAX_BANDS) {
        for (int x = 0; x < count; ++x) {
            sweepOnCaller(tasks[x]);
        }
        return;
    }
    jobTasks = tasks;
    jobTaskCount = count;
    jobBandRows = rows;
    jobBandCount = 0;
    for (int x = 0; x < count; ++x) {
        firstBand[x] = jobBandCount;
        jobBandCount += bandsOf(tasks[x], rows);
    }
    for (int g = 0; g < jobBandCount; ++g) {
        bandTaker[g].store(0, std::memory_order_relaxed);
    }
    nextBand.store(0, std::memory_order_relaxed);
    runOnTeam(sweepBands);
}

void sweepStripParallel(int i0, int j0, int s, int h, int w, PathSum* row, PathSum* lastOut)
{
    const SweepTask task{i0, j0, s, h, w, row, lastOut, lastOut ? h : 0};
    // Waking the team costs some microseconds: small sweeps stay here.
    if (static_cast<std::int64_t>(h) * w < (std::int64_t{1} << 17) || h < 2 * sweepBandRows()) {
        sweepOnCaller(task);
        return;
    }
    sweepAllOnTeam(&task, 1);
}
