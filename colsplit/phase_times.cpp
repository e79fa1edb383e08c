/*
 * In a benchmark build, keeps a clock reading for each phase seen since forgetPhases, from which
 * solvePhases takes differences in milliseconds.
 */
#include "colsplit/phase_times.h"

#include "colsplit/phase_hook.h"

#if KORVEL_PHASE_TIMES
#include <algorithm>
#include <chrono>

namespace {

std::chrono::steady_clock::time_point phaseAt[PHASES];
// An entry of phaseAt counts only while its flag is set, so forgetPhases clears the flags alone.
bool phaseSeen[PHASES];

} // namespace

void forgetPhases()
{
    std::fill(phaseSeen, phaseSeen + PHASES, false);
}

void endPhase(Phase phase)
{
    if (!phaseSeen[phase]) {
        phaseSeen[phase] = true;
        phaseAt[phase] = std::chrono::steady_clock::now();
    }
}

SolvePhases solvePhases()
{
    const auto between = [](Phase from, Phase to) {
        if (!phaseSeen[from] || !phaseSeen[to]) {
            return -1.0;
        }
        return std::chrono::duration<double, std::milli>(phaseAt[to] - phaseAt[from]).count();
    };
    // A grid walked in one table is swept as it is walked.
    const Phase swept = phaseSeen[GRID_SWEPT] ? GRID_SWEPT : TEAM_STARTED;
    // Without GRID_SWEPT the sweep is TEAM_STARTED to itself, 0, and the walk counts from
    // TEAM_STARTED.
    return SolvePhases{between(SOLVE_BEGUN, TEAM_STARTED), between(TEAM_STARTED, swept), between(swept, PATH_PLACED)};
}
#else
SolvePhases solvePhases()
{
    // The negative walk keeps writePlacedPath from printing times.
    return SolvePhases{-1, -1, -1};
}
#endif
