#include "tests/path_check.h"

#include <algorithm>
#include <climits>

namespace {

// Visits every path in the order that tries a right step before a down step,
// so among equal sums the first path seen is the highest one and the last
// path seen is the lowest one.
void enumerate(int n, int b, int p, int row, int col, PathSum sum, std::vector<Cell>& path, Reference& ref)
{
    sum += F(row, col, b, p);
    path.push_back(Cell{row, col});
    if (row == n && col == n) {
        if (sum > ref.best) {
            ref.best = sum;
            ref.highest = path;
            ref.lowest = path;
        } else if (sum == ref.best) {
            ref.lowest = path;
        }
    } else {
        if (col < n) {
            enumerate(n, b, p, row, col + 1, sum, path, ref);
        }
        if (row < n) {
            enumerate(n, b, p, row + 1, col, sum, path, ref);
        }
    }
    path.pop_back();
}

} // namespace

std::vector<SmallTask> smallGridTasks()
{
    const int multipliers[] = {1, -1, 3, 5, -5, 0, 12345, -77777, INT_MAX, INT_MIN};
    const int moduli[] = {1, -1, 2, -2, 3, 4, 7, -7, 1000, 1000000007, INT_MIN, INT_MAX};
    std::vector<SmallTask> tasks;
    for (int n = 1; n <= 8; ++n) {
        for (int b : multipliers) {
            for (int p : moduli) {
                tasks.push_back(SmallTask{n, b, p});
            }
        }
    }
    return tasks;
}

Reference bruteForce(int n, int b, int p)
{
    Reference ref;
    std::vector<Cell> path;
    enumerate(n, b, p, 1, 1, 0, path, ref);
    return ref;
}

PathSum referenceBest(int n, int b, int p)
{
    std::vector<PathSum> row(static_cast<std::size_t>(n) + 1, 0);
    for (int i = 1; i <= n; ++i) {
        for (int j = 1; j <= n; ++j) {
            row[j] = F(i, j, b, p) + std::max(row[j], row[j - 1]);
        }
    }
    return row[n];
}

std::string formatAnswer(PathSum sum, const std::vector<Cell>& path)
{
    std::string s = std::to_string(sum) + "\n";
    for (const Cell& c : path) {
        s += std::to_string(c.row) + " " + std::to_string(c.col) + "\n";
    }
    return s;
}
