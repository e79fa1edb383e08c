// korvel-dummy: reads N B P, fills the full table of best prefix sums and
// writes the best sum, then a best path walked back from (N, N). Every line
// is flushed as it is written.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <new>

#include "core/contract.h"
#include "fulltable/solver.h"

namespace {
constexpr const char* program = "korvel-dummy";
}

int main()
{
    if (!(std::cin >> N >> B >> P)) {
        reportBadRead(program, "std::cin >> N >> B >> P", "int main()");
        return 1;
    }
    if (!admitTask(program, DUMMY_MAX_N)) {
        return 1;
    }
    // Sizing comes before any output, so a refusal here leaves standard
    // output empty.
    try {
        sizeTable();
    } catch (const std::bad_alloc&) {
        const std::int64_t bytes = std::int64_t{N + 1} * (N + 1) * std::int64_t{sizeof(PathSum)};
        std::fprintf(stderr, "%s: out of memory: the table for N = %d needs %" PRId64 " bytes\n", program, N,
                     bytes);
        return 1;
    }
    const PathSum best = fillTable();
    std::cout << best << '\n' << std::flush;
    printPath(N, N);
    return finishOutput(program);
}
