// korvel-crosscheck's checker of a program's answer, on any bytes after a
// task "N B P\n". It must end on every input, and accept exactly the
// answers that a plain check of the documented format accepts: the sum
// line, then the 2N-1 cells of a path from (1, 1) by single steps down or
// right, whose weights add up to the sum. Fed in pieces, as --check and the
// candidates' answers are read, it must find the same first fault on the
// same line as when it is given the whole answer at once.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "crosscheck/answer.h"
#include "fuzz/harness.h"

namespace {

// A decimal number as the answers write it: digits, no sign, no leading
// zero. The value only matters up to the largest side.
bool plainNumber(const std::string& text, std::int64_t& value)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
        (text[0] == '0' && text.size() > 1)) {
        return false;
    }
    value = text.size() > 12 ? INT64_MAX : std::stoll(text);
    return true;
}

struct Verdict {
    bool valid;
    PathSum sum;
    std::vector<Cell> path;
};

Verdict plainCheck(const std::string& output, int n, int b, int p)
{
    Verdict v{false, 0, {}};
    if (output.empty() || output.back() != '\n') {
        return v;
    }
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < output.size();) {
        const std::size_t end = output.find('\n', start);
        lines.push_back(output.substr(start, end - start));
        start = end + 1;
    }
    if (static_cast<std::int64_t>(lines.size()) != 2 * std::int64_t{n}) {
        return v;
    }
    PathSum total = 0;
    for (std::size_t k = 1; k < lines.size(); ++k) {
        const std::string& line = lines[k];
        const std::size_t blank = line.find(' ');
        std::int64_t row = 0, col = 0;
        if (blank == std::string::npos || !plainNumber(line.substr(0, blank), row) ||
            !plainNumber(line.substr(blank + 1), col) || row < 1 || row > n || col < 1 || col > n) {
            return v;
        }
        const Cell cell{static_cast<int>(row), static_cast<int>(col)};
        // Cell k of the path lies on anti-diagonal k - 1, and each is one
        // step down or right of the one before: the rows and columns both
        // only grow, and their sum by one each line.
        if (cell.row + cell.col != static_cast<std::int64_t>(k) + 1) {
            return v;
        }
        if (!v.path.empty() && (cell.row < v.path.back().row || cell.col < v.path.back().col)) {
            return v;
        }
        v.path.push_back(cell);
        total += F(cell.row, cell.col, b, p);
    }
    // The sum line is the total written as the answers write numbers.
    if (lines[0] != std::to_string(total)) {
        return v;
    }
    v.valid = true;
    v.sum = total;
    return v;
}

// The task in front: "N B P" and a newline, N positive, P nonzero. Returns
// where the answer starts, or 0 for no task.
std::size_t readTask(const std::string& text, int& n, int& b, int& p)
{
    const std::size_t end = text.find('\n');
    if (end == std::string::npos) {
        return 0;
    }
    long long values[3];
    std::size_t at = 0;
    for (long long& value : values) {
        std::size_t used = 0;
        const std::string rest = text.substr(at, end - at);
        try {
            value = std::stoll(rest, &used);
        } catch (...) {
            return 0;
        }
        at += used;
    }
    if (at != end || values[0] < 1 || values[0] > INT32_MAX || values[1] < INT32_MIN || values[1] > INT32_MAX ||
        values[2] < INT32_MIN || values[2] > INT32_MAX || values[2] == 0) {
        return 0;
    }
    n = static_cast<int>(values[0]);
    b = static_cast<int>(values[1]);
    p = static_cast<int>(values[2]);
    return end + 1;
}

// The answer through the reader in pieces of 1 to 16 bytes, each piece's
// length taken from the byte it starts with, so that the fuzzer steers
// where lines are cut.
AnswerFault faultInPieces(const std::string& output, int n, int b, int p)
{
    AnswerReader reader = startAnswer(n, b, p);
    for (std::size_t at = 0; at < output.size();) {
        const std::size_t piece =
            std::min<std::size_t>(output.size() - at, 1 + (static_cast<unsigned char>(output[at]) & 15));
        feedAnswer(reader, output.data() + at, piece);
        at += piece;
    }
    finishAnswer(reader);
    return reader.fault;
}

std::string described(const Verdict& v)
{
    return v.valid ? "accepts it with sum " + std::to_string(v.sum) : "refuses it";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    int n = 0, b = 0, p = 0;
    const std::size_t start = readTask(text, n, b, p);
    if (start == 0) {
        return -1;
    }
    const std::string output = text.substr(start);
    PathSum sum = -1;
    std::vector<Cell> path;
    const std::string fault = checkAnswer(output, n, b, p, &sum, &path);
    const Verdict plain = plainCheck(output, n, b, p);
    if (fault.empty() != plain.valid) {
        finding("checkAnswer " + (fault.empty() ? "accepts the answer" : "refuses the answer: " + fault) +
                    "; the plain check " + described(plain),
                data, size);
    }
    const AnswerFault whole = readAnswer(output, n, b, p).fault;
    const AnswerFault pieces = faultInPieces(output, n, b, p);
    if ((whole.what == AnswerBreak::NONE) != plain.valid) {
        finding("the reader " +
                    (whole.what == AnswerBreak::NONE ? std::string("accepts the answer")
                                                     : "refuses it: " + describeFault(whole)) +
                    "; the plain check " + described(plain),
                data, size);
    }
    if (pieces.what != whole.what || pieces.line != whole.line || pieces.detail != whole.detail) {
        finding("the reader fed in pieces gives '" + describeFault(pieces) + "', fed the whole answer '" +
                    describeFault(whole) + "'",
                data, size);
    }
    if (fault.empty()) {
        bool same = sum == plain.sum && path.size() == plain.path.size();
        for (std::size_t k = 0; same && k < path.size(); ++k) {
            same = path[k].row == plain.path[k].row && path[k].col == plain.path[k].col;
        }
        if (!same) {
            finding("checkAnswer accepts the answer with sum " + std::to_string(sum) +
                        " but gives another sum or path than the answer's",
                    data, size);
        }
    }
    return 0;
}
