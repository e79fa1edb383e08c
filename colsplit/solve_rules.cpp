#include "colsplit/solve_rules.h"

#include <climits>
#include <iterator>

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
    // avx512: the crossing sweep costs about what the plain one does, and
    // stages pay on every team at every size a team solves; the team
    // started by the sweep is never the slower start ("AVX-512").
    {.teamCells = 1LL << 24,
     .teamWithSweepCells = LLONG_MAX,
     .stagedTeam = 2,
     .stagedCells = 1LL << 24,
     .stagedMaxCells = LLONG_MAX,
     .wideStagedTeam = 2},
};
static_assert(std::size(rulesByKernel) == std::size(allSweepKernels), "one row of rules per kernel");

} // namespace

const SolveRules& solveRules(SweepKernel kernel)
{
    return rulesByKernel[kernel];
}
