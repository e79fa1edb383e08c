// The path korvel-colsplit places, and its answer: the sum line, then one
// line per placed cell, the bytes "%" PRId64 "\n" and "%d %d\n" give. A grid of 65534 has
// 131067 cell lines; formatting them here, a block at a time, takes a
// fraction of what printf takes per line, and with the solve shared by the
// team that fraction of a millisecond per thousand lines shows.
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

void putDecimal(std::int64_t value)
{
    char digits[24];
    int n = 0;
    // The magnitude as unsigned, so that the most negative value has one.
    std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) {
        block[used++] = '-';
    }
    while (n > 0) {
        block[used++] = digits[--n];
    }
}

void endLine()
{
    block[used++] = '\n';
    if (used > sizeof block - LONGEST_LINE) {
        writeOut(block, used);
        used = 0;
    }
}

} // namespace

void writeAnswer(PathSum total)
{
    putDecimal(total);
    endLine();
    for (int k = 0; k <= 2 * N - 2; ++k) {
        putDecimal(pathCells[k].row);
        block[used++] = ' ';
        putDecimal(pathCells[k].col);
        endLine();
    }
    writeOut(block, used);
    used = 0;
}
