#include "colsplit/solve_rules.h"

#include <climits>
#include <iterator>
#if KORVEL_RULE_SWITCHES
#include <cstdlib>
#include <cstring>
#endif

#include "team/thread_team.h"

namespace {

// plain and portable: one cell at a time, carrying crossing rows costs a
// compare and a second value per cell on top of a weight that is cheap
// beside the vector kernels' work, and stages never repay it ("One-cell
// kernels").
constexpr SolveRules oneCellRules = {.teamCells = 1LL << 24,
                                     .teamWithSweepCells = 1LL << 29,
                                     .stagedTeam = INT_MAX,
                                     .stagedCells = 0,
                                     .stagedMaxCells = 0,
                                     .wideStagedTeam = INT_MAX};

// Tuning choices, one row per kernel, in the order of SweepKernel. Each
// cites the figures it was chosen from, in bench/solve_rules.md.
constexpr SolveRules rulesByKernel[] = {
    oneCellRules,
    oneCellRules,
    // avx2: the crossing sweep costs more than the plain one per cell,
    // which a small team shares among few and which on the largest grids
    // outweighs the walk it saves ("AVX2").
    {.teamCells = 1LL << 24,
     .teamWithSweepCells = 1LL << 29,
     .stagedTeam = 6,
     .stagedCells = 1LL << 25,
     .stagedMaxCells = 1LL << 31,
     .wideStagedTeam = 10},
    // avx512: the crossing sweep costs more than the plain one per cell,
    // which teams of 6 or more repay at every size a team solves, and
    // smaller teams only up to 2^29 cells, beyond which the walk they save
    // weighs less than the sweep they share among few; the team started
    // by the sweep is never the slower start ("AVX-512").
    {.teamCells = 1LL << 24,
     .teamWithSweepCells = LLONG_MAX,
     .stagedTeam = 2,
     .stagedCells = 1LL << 24,
     .stagedMaxCells = 1LL << 29,
     .wideStagedTeam = 6},
    // avx512ifma: avx512's plain sweep, and a crossing sweep that costs
    // little more than it per cell, which every team repays at every size
    // a team solves ("AVX-512 with IFMA").
    {.teamCells = 1LL << 24,
     .teamWithSweepCells = LLONG_MAX,
     .stagedTeam = 2,
     .stagedCells = 1LL << 24,
     .stagedMaxCells = LLONG_MAX,
     .wideStagedTeam = 2},
};
static_assert(std::size(rulesByKernel) == std::size(allSweepKernels), "one row of rules per kernel");

// The rules of the selected kernel; a benchmark build may have its two
// choices forced by the environment, so that both sides of each can be
// timed in one program (bench/solve_rules.sh).
const SolveRules& rules()
{
    return solveRules(selectedSweepKernel());
}

#if KORVEL_RULE_SWITCHES
// 1 or 0 when the variable is set to yes or no, -1 otherwise.
int forcedChoice(const char* variable, const char* yes, const char* no)
{
    const char* const value = std::getenv(variable);
    if (value != nullptr && std::strcmp(value, yes) == 0) {
        return 1;
    }
    return value != nullptr && std::strcmp(value, no) == 0 ? 0 : -1;
}
#endif

} // namespace

const SolveRules& solveRules(SweepKernel kernel)
{
    return rulesByKernel[kernel];
}

bool solvesOnTeam(int threads, long long cells)
{
    return threads > 1 && cells >= rules().teamCells;
}

bool walksByStages(long long cells)
{
    const SolveRules& r = rules();
    if (teamSize == 1 || cells < r.teamCells) {
        return false;
    }
#if KORVEL_RULE_SWITCHES
    if (const int forced = forcedChoice("KORVEL_BENCH_WALK", "staged", "plain"); forced >= 0) {
        return forced == 1;
    }
#endif
    if (teamSize >= r.wideStagedTeam) {
        return true;
    }
    return teamSize >= r.stagedTeam && cells >= r.stagedCells && cells < r.stagedMaxCells;
}

bool startsTeamWithSweep(long long cells)
{
#if KORVEL_RULE_SWITCHES
    if (const int forced = forcedChoice("KORVEL_BENCH_TEAM_START", "with-sweep", "before"); forced >= 0) {
        return forced == 1;
    }
#endif
    return cells <= rules().teamWithSweepCells;
}
