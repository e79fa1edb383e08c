// korvel-slow: reads N B P and walks a best path from (1, 1) to (N, N),
// writing the best sum after the first sweep and then one flushed cell line
// per step. Writes nothing, successfully, for N outside 1 .. 1000.
#include <iostream>

#include "core/contract.h"
#include "walk/solver.h"

namespace {
constexpr const char* program = "korvel-slow";
}

int main()
{
    if (!(std::cin >> N >> B >> P)) {
        reportBadRead(program, "std::cin >> N >> B >> P", "int main()");
        return 1;
    }
    // The size guard is a quiet answer, not an error, and it comes before
    // the modulus is looked at: an out-of-range N computes nothing.
    if (N < 1 || N > WALK_MAX_N) {
        return 0;
    }
    if (!admitTask(program, WALK_MAX_N)) {
        return 1;
    }
    // Once a write has failed nothing more can reach the reader, so the walk
    // stops instead of recomputing rectangles for a dead stream.
    while (walkPos.row <= N && walkPos.col <= N && std::cout) {
        walkStep();
    }
    return finishOutput(program);
}
