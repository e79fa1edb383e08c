// Reference answers for small grids by brute force, the tests' oracle.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/task.h"
// checkAnswer, the answer checker the tests share with korvel-crosscheck.
#include "crosscheck/answer.h"

struct Reference {
    PathSum best = -1;
    // Among all best paths, the one whose cell on every anti-diagonal is as
    // high (smallest row) as possible, and the one as low as possible.
    std::vector<Cell> highest;
    std::vector<Cell> lowest;
};

struct SmallTask {
    int n, b, p;
};

// The grids the solvers are checked on against the brute force: N from 1 to
// 8 with multipliers and moduli across the signed 32-bit range, tiny moduli
// (ties everywhere) among them.
std::vector<SmallTask> smallGridTasks();

// Enumerates every down/right path of the n x n grid; meant for n <= 10.
Reference bruteForce(int n, int b, int p);

// The best sum by a rolling-row recurrence, for grids too large to
// enumerate.
PathSum referenceBest(int n, int b, int p);

// The exact bytes a program prints for a sum and a path.
std::string formatAnswer(PathSum sum, const std::vector<Cell>& path);
