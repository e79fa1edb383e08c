// Sweeps shared by the members of the thread team.
#pragma once

#include "core/task.h"

// One sweep with the contract of sweepStrip, except that lastOut receives
// only the first lastRows rows' values (lastRows <= h).
struct SweepTask {
    int i0, j0, s, h, w;
    PathSum* row;
    PathSum* lastOut;
    int lastRows;
};

// Runs the sweeps at once, with the same results to the bit as running
// them one after the other on one thread; they must not share entries of
// their rows or lastOut arrays. Each sweep's rows are cut into bands of the
// kernel's band height; the members take the bands of all sweeps in turn,
// whoever is free taking the next, and each band follows the one above it
// a block of columns behind, through the sweep's one row. With one member,
// or when a team job is already running, the sweeps run on the caller.
void sweepAllOnTeam(const SweepTask* tasks, int count);

// sweepAllOnTeam when the sweeps together are large enough to repay waking
// the team, otherwise one after the other on the caller.
void sweepWhereItPays(const SweepTask* tasks, int count);

// Tiles of shared sweeps run by members other than member 0 since the start
// of the process: a test's way of seeing that work was shared.
long long tilesRunByWorkers();
