// What korvel-colsplit's solve decides from the grid's size and the team's:
// whether a team solves the grid, when the team is started, and whether the
// path is walked by stages. Each choice rests on what the selected sweep
// kernel costs, so there is one row of rules per kernel; none changes the
// path, only how long it takes to place.
#pragma once

#include "sweep/strip_sweep.h"

struct SolveRules {
    // A team solves grids of this many cells or more: below, starting its
    // threads costs more than they save.
    long long teamCells;
    // Up to this many cells the team is started by the sweep over the whole
    // grid, its first members sweeping while the main thread starts the
    // others; on larger grids it is started before the sweep.
    long long teamWithSweepCells;
    // Teams of stagedTeam members or more walk by stages the grids of
    // stagedCells up to, not including, stagedMaxCells cells; teams of
    // wideStagedTeam or more every grid a team solves. The sweep that
    // carries crossing rows costs more per cell than the plain one; the
    // walk by stages saves a walk that one member would otherwise do
    // mostly alone.
    int stagedTeam;
    long long stagedCells;
    long long stagedMaxCells;
    int wideStagedTeam;
};

// The rules of the kernel's row.
const SolveRules& solveRules(SweepKernel kernel);

// The choices themselves, by the selected kernel's row. A build with the
// benchmark switch KORVEL_RULE_SWITCHES takes the last two from
// KORVEL_BENCH_TEAM_START (with-sweep, before) and KORVEL_BENCH_WALK
// (staged, plain) where they are set, within what a team solves.
//
// Whether a team of that many members, the main thread included, solves a
// grid of that many cells.
bool solvesOnTeam(int threads, long long cells);
// Whether the team for a grid of that many cells is started by the sweep
// over it rather than before it.
bool startsTeamWithSweep(long long cells);
// Whether the path through a rectangle of that many cells is walked by
// stages, on the team started now.
bool walksByStages(long long cells);
