#include "colsplit/solve_rules.h"

#include <climits>
#include <iterator>

namespace {

// Tuning choices, one row per kernel, in the order of SweepKernel. Each
// cites the figures it was chosen from, in bench/solve_rules.md.
constexpr SolveRules rulesByKernel[] = {
    // plain and portable: one cell at a time, carrying crossing rows costs
    // a compare and a second value per cell on top of a weight that is
    // cheap beside the vector kernels' work, and stages never repay it
    // ("One-cell kernels").
    {1LL << 24, 1LL << 29, INT_MAX, 0, 0, INT_MAX},
    {1LL << 24, 1LL << 29, INT_MAX, 0, 0, INT_MAX},
    // avx2: the crossing sweep costs more than the plain one per
    // cell, which a small team shares among few and which on the largest
    // grids outweighs the walk it saves ("AVX2").
    {1LL << 24, 1LL << 29, 6, 1LL << 25, 1LL << 31, 10},
    // avx512: the crossing sweep costs about what the plain one does, and
    // stages pay on every team at every size a team solves; the team
    // started by the sweep is never the slower start ("AVX-512").
    {1LL << 24, LLONG_MAX, 2, 1LL << 24, LLONG_MAX, 2},
};
static_assert(std::size(rulesByKernel) == std::size(allSweepKernels), "one row of rules per kernel");

} // namespace

const SolveRules& solveRules(SweepKernel kernel)
{
    return rulesByKernel[kernel];
}
