/*
 * Checks a printed answer, a sum line followed by the cells of a path one per line, while its
 * bytes are still coming in. feedAnswer cuts the bytes into lines, takeLine judges each line and
 * adds up the weights, and finishAnswer takes an unended last line and compares the cell count and
 * the total with what is needed. All of them work on one AnswerReader, and the first fault put
 * into it stays, because each later step stops when it finds one. The order is therefore
 * startAnswer, feedAnswer for each piece, finishAnswer, then holdToBest. readAnswer runs the first
 * three over a whole string, and checkAnswer rewords their result.
 */
#include "crosscheck/answer.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// No valid line is longer: a number has at most 19 digits (readNumber
// refuses one past the largest signed 64-bit value), and a cell line is two
// of them and a blank.
constexpr std::size_t LONGEST_LINE = 19 + 1 + 19;

// Reads the digits from s[at] on and leaves at just behind them, so the caller decides what may
// follow. On failure, value and at may already have moved and mean nothing.
bool readNumber(std::string_view s, std::size_t& at, std::int64_t& value)
{
    if (at >= s.size() || !std::isdigit(static_cast<unsigned char>(s[at]))) {
        return false;
    }
    // A zero is accepted only when no digit follows: "0" is a number, "07" is not.
    if (s[at] == '0' && at + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[at + 1]))) {
        return false;
    }
    value = 0;
    while (at < s.size() && std::isdigit(static_cast<unsigned char>(s[at]))) {
        const int digit = s[at++] - '0';
        // Tested before the multiplication, as signed overflow is undefined. With value at
        // 922337203685477580 a digit 7 passes and gives INT64_MAX, while for a digit 8 the bound
        // drops to 922337203685477579 and the number is refused.
        if (value > (INT64_MAX - digit) / 10) {
            return false;
        }
        value = value * 10 + digit;
    }
    return true;
}

bool isSumLine(std::string_view s, std::int64_t& sum)
{
    std::size_t at = 0;
    // The whole line must be used up, so a trailing blank or carriage return makes it malformed.
    return readNumber(s, at, sum) && at == s.size();
}

bool isCellLine(std::string_view s, std::int64_t& r, std::int64_t& c)
{
    std::size_t at = 0;
    // The at++ steps over the one blank; a second blank then fails in readNumber, which wants a
    // digit first.
    if (!readNumber(s, at, r) || at >= s.size() || s[at++] != ' ') {
        return false;
    }
    return readNumber(s, at, c) && at == s.size();
}

std::string cellText(std::int64_t r, std::int64_t c)
{
    // Two values of at most 20 characters with sign, four characters of punctuation and the final
    // null make 45, so the text is never cut.
    char text[48];
    std::snprintf(text, sizeof text, "(%lld, %lld)", static_cast<long long>(r), static_cast<long long>(c));
    return text;
}

// A line as the reader saw it, quoted on one line of text: bytes that are
// not printable are shown by their code, and a long line is cut.
std::string quoted(std::string_view line, bool cut)
{
    constexpr std::size_t shown = 24;
    std::string q = "'";
    for (std::size_t k = 0; k < line.size() && k < shown; ++k) {
        const unsigned char ch = static_cast<unsigned char>(line[k]);
        // The backslash and the quote are escaped too, so the shown text can be read back without
        // doubt: a tab appears as \x09, a real backslash as \x5c.
        if (ch < 0x20 || ch >= 0x7f || ch == '\\' || ch == '\'') {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02x", ch);
            q += code;
        } else {
            q += static_cast<char>(ch);
        }
    }
    return q + (cut || line.size() > shown ? "...'" : "'");
}

// Why a line is not of the form it must have. Where a newline at the end or
// a carriage return is all that is wrong, that is said, since it is the
// usual slip of a program that otherwise prints the right lines.
std::string formFault(const AnswerReader& reader, bool complete, bool wellFormed, const char* form)
{
    const std::string_view line = reader.pending;
    if (wellFormed && !complete) {
        return "no newline at the end of the answer";
    }
    // In an overlong line the last byte of pending is merely where the cut fell, so a carriage
    // return there says nothing about the line's end.
    if (!reader.overlong && !line.empty() && line.back() == '\r') {
        return "the line ends in a carriage return (CRLF line ends?)";
    }
    // takeLine has already counted this line, so lines == 1 means the first. An answer of a single
    // newline is complete and is quoted as '' instead.
    if (line.empty() && !complete && reader.lines == 1) {
        return "the answer is empty";
    }
    return quoted(line, reader.overlong) + " is not " + form;
}

void fail(AnswerReader& reader, AnswerBreak what, std::int64_t line, std::string detail)
{
    reader.fault = AnswerFault{what, line, std::move(detail)};
}

// Takes the line in pending; complete when a newline ended it.
void takeLine(AnswerReader& reader, bool complete)
{
    const std::int64_t line = ++reader.lines;
    const std::string_view text = reader.pending;
    // For n = 3 this is 5 cells: four steps and the start. It is worked out in 64 bits because 2n
    // may not fit in an int.
    const std::int64_t cellLines = 2 * std::int64_t{reader.n} - 1;
    if (line == 1) {
        std::int64_t sum = 0;
        const bool wellFormed = !reader.overlong && isSumLine(text, sum);
        if (!wellFormed || !complete) {
            // Digits alone that are no number are one too large for a sum.
            const bool tooLarge = !wellFormed && !text.empty() && text[0] != '0' &&
                                  text.find_first_not_of("0123456789") == std::string_view::npos;
            fail(reader, AnswerBreak::NO_SUM_LINE, line,
                 tooLarge
                     ? quoted(text, reader.overlong) + " is too large: no sum is above " + std::to_string(INT64_MAX)
                     : formFault(reader, complete, wellFormed, "one decimal number without sign or leading zero"));
        }
        reader.sum = sum;
    } else if (reader.cells == cellLines) {
        // This comes before any look at the line's form, so even an empty line after the last cell
        // is reported as one too many.
        fail(reader, AnswerBreak::TOO_MANY_CELLS, line,
             "a line after the path's " + std::to_string(cellLines) + " cells, which end at " +
                 cellText(reader.n, reader.n));
    } else {
        std::int64_t r = 0, c = 0;
        const bool wellFormed = !reader.overlong && isCellLine(text, r, c);
        if (!wellFormed || !complete) {
            fail(reader, AnswerBreak::MALFORMED_LINE, line,
                 formFault(reader, complete, wellFormed, "a row and a column, two decimal numbers one blank apart"));
        } else if (r < 1 || r > reader.n || c < 1 || c > reader.n) {
            fail(reader, AnswerBreak::OUTSIDE_GRID, line,
                 cellText(r, c) + " is outside the grid of N = " + std::to_string(reader.n));
        } else if (reader.cells == 0 && (r != 1 || c != 1)) {
            fail(reader, AnswerBreak::WRONG_START, line, "the path starts at " + cellText(r, c) + ", not (1, 1)");
        } else if (const std::int64_t dr = r - reader.last.row, dc = c - reader.last.col;
                   reader.cells > 0 && !((dr == 1 && dc == 0) || (dr == 0 && dc == 1))) {
            // From (2, 3) only (3, 3) and (2, 4) are steps. (3, 4) counts as a skip, and (1, 5) as
            // a step back, since a negative difference is tested before the skip.
            const std::string from = cellText(reader.last.row, reader.last.col);
            fail(reader, AnswerBreak::NOT_A_STEP, line,
                 dr == 0 && dc == 0 ? "the path stays at " + from
                 : dr < 0 || dc < 0 ? "the path steps back from " + from + " to " + cellText(r, c)
                                    : "the path skips from " + from + " to " + cellText(r, c));
        } else {
            // The range test above has put r and c in 1 .. n, so the casts lose nothing and F gets
            // the grid cell its sign argument needs.
            reader.last = Cell{static_cast<int>(r), static_cast<int>(c)};
            reader.total += F(reader.last.row, reader.last.col, reader.b, reader.p);
            ++reader.cells;
            // Only accepted cells are stored, so after a fault the vector holds the path up to the
            // bad line.
            if (reader.path) {
                reader.path->push_back(reader.last);
            }
        }
    }
    // Must come last: text and the fault messages read pending through views.
    reader.pending.clear();
    reader.overlong = false;
}

} // namespace

const char* ruleBroken(AnswerBreak what)
{
    switch (what) {
    case AnswerBreak::NONE: return "none";
    case AnswerBreak::NO_SUM_LINE: return "wrong sum line";
    case AnswerBreak::MALFORMED_LINE: return "malformed cell line";
    case AnswerBreak::TOO_MANY_CELLS:
    case AnswerBreak::OUTSIDE_GRID:
    case AnswerBreak::WRONG_START:
    case AnswerBreak::NOT_A_STEP:
    case AnswerBreak::TOO_FEW_CELLS: return "not a path";
    case AnswerBreak::WEIGHTS: return "weights do not add up";
    case AnswerBreak::BELOW_BEST: return "sum below the best";
    case AnswerBreak::ABOVE_BEST: return "sum above the best";
    }
    return "";
}

std::string describeFault(const AnswerFault& fault)
{
    return "line " + std::to_string(fault.line) + ": " + ruleBroken(fault.what) + ": " + fault.detail;
}

// n, b and p must be set before the first line is taken, since the cell count, the grid test and
// the weights come from them. p must not be 0, as F divides by it.
AnswerReader startAnswer(int n, int b, int p)
{
    AnswerReader reader;
    reader.n = n;
    reader.b = b;
    reader.p = p;
    return reader;
}

// Pieces may end anywhere: "12\n1" followed by " 1\n" gives the lines "12" and "1 1". Once there
// is a fault, further bytes are ignored.
void feedAnswer(AnswerReader& reader, const char* data, std::size_t size)
{
    const char* const end = data + size;
    // Invariant: pending holds what has come of the line being read, cut at
    // LONGEST_LINE bytes; a line longer than that is a fault at once.
    while (data < end && reader.fault.what == AnswerBreak::NONE) {
        const char* newline = static_cast<const char*>(std::memchr(data, '\n', static_cast<std::size_t>(end - data)));
        const char* const stop = newline ? newline : end;
        // Cannot wrap below zero, as no append takes more than the room left. A line of exactly 39
        // bytes still fits; the 40th makes it overlong.
        const std::size_t room = LONGEST_LINE - reader.pending.size();
        const std::size_t piece = static_cast<std::size_t>(stop - data);
        reader.pending.append(data, std::min(piece, room));
        if (piece > room) {
            reader.overlong = true;
            takeLine(reader, newline != nullptr);
            // Holds for every kind of line: overlong rules out wellFormed, and a line after the
            // last cell is a fault whatever it holds.
            assert(reader.fault.what != AnswerBreak::NONE);
            return;
        }
        if (newline) {
            takeLine(reader, true);
        }
        data = newline ? newline + 1 : end;
    }
}

void finishAnswer(AnswerReader& reader)
{
    if (reader.fault.what != AnswerBreak::NONE) {
        return;
    }
    // A last line without its newline is whole when that newline is optional.
    if (!reader.pending.empty() || reader.lines == 0) {
        // An answer without a single byte comes here as well and counts as incomplete even when
        // the newline is optional, so it is reported as empty and not as lacking cells.
        takeLine(reader, reader.finalNewlineOptional && !reader.pending.empty());
    }
    if (reader.fault.what != AnswerBreak::NONE) {
        return;
    }
    const std::int64_t cellLines = 2 * std::int64_t{reader.n} - 1;
    if (reader.cells != cellLines) {
        const std::string need = "; a path of N = " + std::to_string(reader.n) + " has " + std::to_string(cellLines);
        fail(reader, AnswerBreak::TOO_FEW_CELLS, reader.lines + 1,
             reader.cells == 0 ? "no cells after the sum line" + need
                               : "the path ends after " + std::to_string(reader.cells) + " cells, at " +
                                     cellText(reader.last.row, reader.last.col) + need);
        return;
    }
    // 2N-1 single steps from (1, 1) end at (N, N), so the end needs no check.
    if (reader.total != reader.sum) {
        fail(reader, AnswerBreak::WEIGHTS, 1,
             "the path's weights add up to " + std::to_string(reader.total) + ", the sum line says " +
                 std::to_string(reader.sum));
    }
}

// Cells are appended to path, which is not cleared first. The returned reader still points to it.
AnswerReader readAnswer(const std::string& output, int n, int b, int p, std::vector<Cell>* path,
                        bool finalNewlineOptional)
{
    AnswerReader reader = startAnswer(n, b, p);
    reader.path = path;
    reader.finalNewlineOptional = finalNewlineOptional;
    feedAnswer(reader, output.data(), output.size());
    finishAnswer(reader);
    return reader;
}

// Call it after finishAnswer, when the path is known to add up to sum; a sum above best then comes
// with a path that reaches it.
void holdToBest(AnswerReader& reader, PathSum best)
{
    if (reader.fault.what != AnswerBreak::NONE || reader.sum == best) {
        return;
    }
    const std::string says = "the sum line says " + std::to_string(reader.sum);
    if (reader.sum < best) {
        fail(reader, AnswerBreak::BELOW_BEST, 1, says + ", the best sum is " + std::to_string(best));
    } else {
        fail(reader, AnswerBreak::ABOVE_BEST, 1, says + ", the best sum found is " + std::to_string(best));
    }
}

// Returns an empty string for a valid answer. sumOut and pathOut may be null and are written only
// in that case, which is why the cells are gathered in a local vector first.
std::string checkAnswer(const std::string& output, int n, int b, int p, PathSum* sumOut, std::vector<Cell>* pathOut)
{
    std::vector<Cell> path;
    const AnswerReader reader = readAnswer(output, n, b, p, pathOut ? &path : nullptr);
    const std::string line = std::to_string(reader.fault.line);
    const std::string cellLines = std::to_string(2 * std::int64_t{n} - 1);
    switch (reader.fault.what) {
    case AnswerBreak::NONE: break;
    case AnswerBreak::NO_SUM_LINE: return "no sum line";
    case AnswerBreak::MALFORMED_LINE: return "malformed line " + line;
    case AnswerBreak::TOO_MANY_CELLS: return "more than " + cellLines + " cell lines";
    case AnswerBreak::OUTSIDE_GRID: return "line " + line + " holds a cell outside the grid";
    case AnswerBreak::WRONG_START: return "the path does not start at (1, 1)";
    case AnswerBreak::NOT_A_STEP: return "line " + line + " is not a single down or right step";
    case AnswerBreak::TOO_FEW_CELLS:
        return "expected " + cellLines + " cell lines, got " + std::to_string(reader.cells);
    case AnswerBreak::WEIGHTS:
        return "the path's weights add up to " + std::to_string(reader.total) + ", its sum line says " +
               std::to_string(reader.sum);
    // readAnswer does not compare with a best sum, so these two do not arise here; they complete
    // the switch.
    case AnswerBreak::BELOW_BEST:
    case AnswerBreak::ABOVE_BEST: return describeFault(reader.fault);
    }
    if (sumOut) {
        *sumOut = reader.sum;
    }
    if (pathOut) {
        *pathOut = std::move(path);
    }
    return "";
}

// An upper bound in bytes: each cell line has two numbers of at most digits digits, a blank and a
// newline. For n = 10 that is 21 + 19 * 6 = 135. n must be at least 1, since the unsigned 2n-1
// would wrap for 0.
std::size_t longestAnswer(int n)
{
    const std::size_t digits = std::to_string(n).size();
    return 21 + (2 * static_cast<std::size_t>(n) - 1) * (2 * digits + 2);
}

// A newline ends a line and does not start another: "a\n" gives one line, "a\n\nb" gives three
// with an empty one between, and an empty text gives none.
std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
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
