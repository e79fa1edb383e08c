// The hook by which solveGrid and the walks note where each of solveGrid's
// phases ends: calls of the clock in a build with the benchmark switch
// KORVEL_PHASE_TIMES (phase_times.cpp), and in any other build empty inline
// functions, which leave the program's code as it would be without them.
#pragma once

// solveGrid's phases: its start, the team started, the whole grid swept and
// the path placed, on the main thread, which alone sweeps the whole grid.
enum Phase { SOLVE_BEGUN, TEAM_STARTED, GRID_SWEPT, PATH_PLACED, PHASES };

#if KORVEL_PHASE_TIMES
// Forgets the phases noted, at solveGrid's start.
void forgetPhases();
// The first time since solveGrid began that the phase ends, noted.
void endPhase(Phase phase);
#else
inline void forgetPhases() {}
inline void endPhase(Phase) {}
#endif
