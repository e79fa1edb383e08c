/*
 * Judges the text one program printed for a task and recovers the path from it. checkAnswer walks
 * the text once with a single position that readNumber and readLineEnd advance, first over the sum
 * line, then over one cell per line, and returns a message at the first fault. Each cell passes
 * the range and step checks before its weight is added. The length and the sum are compared at the
 * end, when the whole text has been read.
 */
#include "crosscheck/answer.h"

#include <cctype>
#include <cstdint>

namespace {

bool readNumber(const std::string& s, std::size_t& at, std::int64_t& value)
{
    if (at >= s.size() || !std::isdigit(static_cast<unsigned char>(s[at]))) return false;
    if (s[at] == '0' && at + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[at + 1]))) return false;
    value = 0;
    while (at < s.size() && std::isdigit(static_cast<unsigned char>(s[at]))) {
        // Tested before the multiplication, so that value * 10 + 9 still fits in 64 bits; a number
        // that might not fit is refused as malformed.
        if (value > (INT64_MAX - 9) / 10) return false;
        value = value * 10 + (s[at++] - '0');
    }
    return true;
}

bool readLineEnd(const std::string& s, std::size_t& at, char end)
{
    // The position moves on even when the character is wrong, so a caller must give up after
    // false.
    return at < s.size() && s[at++] == end;
}

} // namespace

std::string checkAnswer(const std::string& output, int n, int b, int p, PathSum* sumOut, std::vector<Cell>* pathOut)
{
    std::size_t at = 0;
    std::int64_t sum = 0;
    if (!readNumber(output, at, sum) || !readLineEnd(output, at, '\n')) return "no sum line";
    // Invariant: path holds the cells read so far, total their weights.
    std::vector<Cell> path;
    PathSum total = 0;
    const std::int64_t cellLines = 2 * std::int64_t{n} - 1;
    while (at < output.size()) {
        const std::string line = std::to_string(path.size() + 2);
        // Checked before reading, so path never holds more than 2N-1 cells however long the output
        // is: for n = 3 a sixth cell line is refused.
        if (static_cast<std::int64_t>(path.size()) == cellLines) {
            return "more than " + std::to_string(cellLines) + " cell lines";
        }
        std::int64_t r = 0, c = 0;
        if (!readNumber(output, at, r) || !readLineEnd(output, at, ' ') || !readNumber(output, at, c) ||
            !readLineEnd(output, at, '\n')) {
            return "malformed line " + line;
        }
        // Still in 64 bits here, so a huge number is refused instead of being narrowed into the
        // grid. F also relies on this range.
        if (r < 1 || r > n || c < 1 || c > n) return "line " + line + " holds a cell outside the grid";
        const Cell cell{static_cast<int>(r), static_cast<int>(c)};
        if (path.empty() && (cell.row != 1 || cell.col != 1)) return "the path does not start at (1, 1)";
        if (!path.empty()) {
            const int dr = cell.row - path.back().row, dc = cell.col - path.back().col;
            if (!((dr == 1 && dc == 0) || (dr == 0 && dc == 1))) {
                return "line " + line + " is not a single down or right step";
            }
        }
        total += F(cell.row, cell.col, b, p);
        path.push_back(cell);
    }
    if (static_cast<std::int64_t>(path.size()) != cellLines) {
        return "expected " + std::to_string(cellLines) + " cell lines, got " + std::to_string(path.size());
    }
    // 2N-1 single steps from (1, 1) end at (N, N), so the end needs no check.
    if (total != sum) {
        return "the path's weights add up to " + std::to_string(total) + ", its sum line says " + std::to_string(sum);
    }
    // Both results are written only after every check, so they keep their old values when a
    // message is returned.
    if (sumOut) *sumOut = sum;
    if (pathOut) *pathOut = std::move(path);
    return "";
}

std::size_t longestAnswer(int n)
{
    const std::size_t digits = std::to_string(n).size();
    // The 21 is the sum line with its newline, the 2 each cell line's blank and newline. For n =
    // 10 that gives 21 + 19 * 6 = 135 bytes.
    return 21 + (2 * static_cast<std::size_t>(n) - 1) * (2 * digits + 2);
}

std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    // A newline at the very end starts no further line: "a\nb\n" and "a\nb" both give two lines,
    // and an empty text gives none.
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}
