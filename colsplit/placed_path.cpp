// The path korvel-colsplit places, and its answer: the sum line, then one
// line per placed cell, the bytes "%" PRId64 "\n" and "%d %d\n" give. A grid of 65534 has
// 131067 cell lines; formatting them here, a block at a time, takes a
// fraction of what printf takes per line, and with the solve shared by the
// team the difference shows. The cells' numbers are counted rather than
// converted: a path's cell is one step down or right of the one before, so
// one of its two numbers is one more, and one more in decimal digits is
// mostly a change of the last digit (bench/tuning.md, "The answer's lines").
#include <cassert>
#include <cstdint>
#include <cstring>

#include "colsplit/placed_path.h"
#include "core/contract.h"

Cell pathCells[2 * MAX_SIDE];

void setCell(int r, int j)
{
    pathCells[r + j - 2] = Cell{r, j};
}

namespace {

char block[1 << 14];
std::size_t used = 0;

// Room for the longest line: a 64-bit sum, or two ints, a blank and a newline.
constexpr std::size_t LONGEST_LINE = 48;

// A number's text, text[first .. NUMBER_CHARS-1], and its value.
constexpr int NUMBER_CHARS = 20; // "-9223372036854775808"
struct Decimal {
    char text[NUMBER_CHARS];
    int first;
    std::int64_t value;
};

void setDecimal(Decimal& d, std::int64_t value)
{
    d.value = value;
    int at = NUMBER_CHARS;
    // The magnitude as unsigned, so that the most negative value has one.
    std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    do {
        d.text[--at] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) {
        d.text[--at] = '-';
    }
    d.first = at;
}

// True when next is d's value plus one and d's text is digits alone, which
// one more can be counted on.
bool oneMore(int next, const Decimal& d)
{
    return d.value >= 0 && next == d.value + 1;
}

// d's value plus one, for a value of 0 or more: the nines at the end turn
// to zeros and the digit before them goes up, a new 1 when all were nines.
// Only cells' numbers are counted, ints of at most ten digits, so a new
// digit has room.
void countUp(Decimal& d)
{
    ++d.value;
    int at = NUMBER_CHARS - 1;
    while (at >= d.first && d.text[at] == '9') {
        d.text[at] = '0';
        --at;
    }
    if (at < d.first) {
        d.text[at] = '1';
        d.first = at;
    } else {
        ++d.text[at];
    }
}

// Puts d's text at text[used ..], and moves used past it.
void putText(char* text, std::size_t& at, const Decimal& d)
{
    for (int k = d.first; k < NUMBER_CHARS; ++k) {
        text[at++] = d.text[k];
    }
}

void putText(const Decimal& d)
{
    putText(block, used, d);
}

void endLine()
{
    block[used++] = '\n';
    if (used > sizeof block - LONGEST_LINE) {
        writeOut(block, used);
        used = 0;
    }
}

void putCellLine(const Decimal& row, const Decimal& col)
{
    putText(row);
    block[used++] = ' ';
    putText(col);
    endLine();
}

// The path's cell k's numbers, from those of cell k-1: counted up where one
// is one more, which for a path's cell is always the case.
void nextCell(int k, Decimal& row, Decimal& col)
{
    const Cell cell = pathCells[k];
    // Any other cells, which no path has, are converted afresh.
    if (cell.col == col.value && oneMore(cell.row, row)) {
        countUp(row);
    } else if (cell.row == row.value && oneMore(cell.col, col)) {
        countUp(col);
    } else {
        setDecimal(row, cell.row);
        setDecimal(col, cell.col);
    }
}

} // namespace

std::size_t formatCellLines(int k0, int k1, char* text)
{
    std::size_t at = 0;
    Decimal row{};
    Decimal col{};
    setDecimal(row, pathCells[k0].row);
    setDecimal(col, pathCells[k0].col);
    // Invariant: text[0 .. at-1] holds the lines of cells k0 .. k-1, and
    // row and col are cell k-1's numbers.
    for (int k = k0;;) {
        assert(row.value >= 0 && row.value <= MAX_SIDE && col.value >= 0 && col.value <= MAX_SIDE);
        putText(text, at, row);
        text[at++] = ' ';
        putText(text, at, col);
        text[at++] = '\n';
        if (++k == k1) {
            return at;
        }
        nextCell(k, row, col);
    }
}

void writeAnswer(PathSum total)
{
    Decimal sum{};
    setDecimal(sum, total);
    putText(sum);
    endLine();
    Decimal row{};
    Decimal col{};
    setDecimal(row, pathCells[0].row);
    setDecimal(col, pathCells[0].col);
    putCellLine(row, col);
    for (int k = 1; k <= 2 * N - 2; ++k) {
        nextCell(k, row, col);
        putCellLine(row, col);
    }
    writeOut(block, used);
    used = 0;
}

void writeAnswer(PathSum total, const char* const* text, const std::size_t* sizes, int count)
{
    Decimal sum{};
    setDecimal(sum, total);
    putText(sum);
    endLine();
    writeOut(block, used);
    used = 0;
    for (int q = 0; q < count; ++q) {
        writeOut(text[q], sizes[q]);
    }
}
