// What a benchmark build of korvel-colsplit reports of its solve's time;
// the hook that notes it is colsplit/phase_hook.h.
#pragma once

// Where solveGrid's time went, in milliseconds: starting the team, the one
// sweep over the whole grid, and the walk back after it (a grid small enough
// to be walked in one table has no sweep of its own: 0). Measured only in a
// build with the benchmark switch KORVEL_PHASE_TIMES; all -1 in any other.
struct SolvePhases {
    double start;
    double sweep;
    double walk;
};
SolvePhases solvePhases();
