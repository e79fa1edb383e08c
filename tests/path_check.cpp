#include "tests/path_check.h"

#include <algorithm>
#include <cctype>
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
        if (col < n) enumerate(n, b, p, row, col + 1, sum, path, ref);
        if (row < n) enumerate(n, b, p, row + 1, col, sum, path, ref);
    }
    path.pop_back();
}

bool readNumber(const std::string& s, std::size_t& at, std::int64_t& value)
{
    if (at >= s.size() || !std::isdigit(static_cast<unsigned char>(s[at]))) return false;
    if (s[at] == '0' && at + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[at + 1]))) return false;
    value = 0;
    while (at < s.size() && std::isdigit(static_cast<unsigned char>(s[at]))) {
        if (value > (INT64_MAX - 9) / 10) return false;
        value = value * 10 + (s[at++] - '0');
    }
    return true;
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

std::string checkAnswer(const std::string& output, int n, int b, int p, PathSum* sumOut, std::vector<Cell>* pathOut)
{
    std::size_t at = 0;
    std::int64_t sum = 0;
    if (!readNumber(output, at, sum) || at >= output.size() || output[at++] != '\n') {
        return "no sum line";
    }
    std::vector<Cell> path;
    while (at < output.size()) {
        std::int64_t r = 0, c = 0;
        if (!readNumber(output, at, r) || at >= output.size() || output[at++] != ' ' || !readNumber(output, at, c) ||
            at >= output.size() || output[at++] != '\n') {
            return "malformed cell line " + std::to_string(path.size() + 1);
        }
        if (r < 1 || r > n || c < 1 || c > n) {
            return "cell line " + std::to_string(path.size() + 1) + " outside the grid";
        }
        path.push_back(Cell{static_cast<int>(r), static_cast<int>(c)});
    }
    if (path.size() != static_cast<std::size_t>(2 * n - 1)) {
        return "expected " + std::to_string(2 * n - 1) + " cell lines, got " + std::to_string(path.size());
    }
    if (path.front().row != 1 || path.front().col != 1 || path.back().row != n || path.back().col != n) {
        return "path does not run from (1, 1) to (N, N)";
    }
    PathSum total = 0;
    for (std::size_t k = 0; k < path.size(); ++k) {
        if (k > 0) {
            const int dr = path[k].row - path[k - 1].row;
            const int dc = path[k].col - path[k - 1].col;
            if (!((dr == 1 && dc == 0) || (dr == 0 && dc == 1))) {
                return "step " + std::to_string(k) + " is not a single down or right step";
            }
        }
        total += F(path[k].row, path[k].col, b, p);
    }
    if (total != sum) {
        return "path weights add up to " + std::to_string(total) + ", sum line says " + std::to_string(sum);
    }
    if (sumOut) *sumOut = sum;
    if (pathOut) *pathOut = std::move(path);
    return "";
}
