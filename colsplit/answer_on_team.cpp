#include "colsplit/answer_on_team.h"

#include <algorithm>
#include <atomic>
#include <cstddef>

#include "colsplit/limits.h"
#include "colsplit/placed_path.h"
#include "colsplit/walk_back.h"
#include "core/task.h"
#include "team/thread_team.h"

namespace {

// The answer's lines are formatted on the team from this many on, the
// paths of N = 16385 and more: on shorter ones waking the sleeping members
// would cost a good part of what they save. The path is cut into
// ANSWER_PIECES pieces, several for each member, so that one that lost its
// core holds up no more than a piece (bench/tuning.md, "The answer on the
// team").
constexpr int TEAM_ANSWER_LINES = 1 << 15;
constexpr int ANSWER_PIECES = 256;

// The pieces of the answer: piece q is the path's cells
// q * pieceCells .. and its text lies in the grid cache, whose sums are spent
// by now, CELL_LINE_CHARS bytes a cell from the piece's first (bytes of the
// cache's storage, which char may write). Set by the main thread before the
// job, whose announcement releases them to the members; each member writes
// only the sums, sizes and text of the pieces it took, which the main
// thread reads once runOnTeam has seen every member return.
int pieceCells = 0;
int pieceCount = 0;
std::atomic<int> nextPiece{0};
PathSum pieceSums[ANSWER_PIECES];
std::size_t pieceSizes[ANSWER_PIECES];
const char* pieceText[ANSWER_PIECES];

static_assert(static_cast<std::size_t>(2 * MAX_SIDE) * CELL_LINE_CHARS <= sizeof gridCache,
              "the answer's text fits in the grid cache");

void formatPieces(int)
{
    for (int q = nextPiece.fetch_add(1, std::memory_order_relaxed); q < pieceCount;
         q = nextPiece.fetch_add(1, std::memory_order_relaxed)) {
        const int k0 = q * pieceCells;
        const int k1 = std::min(2 * N - 1, k0 + pieceCells);
        PathSum sum = 0;
        for (int k = k0; k < k1; ++k) {
            sum += F(pathCells[k].row, pathCells[k].col, B, P);
        }
        pieceSums[q] = sum;
        char* const text = reinterpret_cast<char*>(gridCache) + static_cast<std::size_t>(k0) * CELL_LINE_CHARS;
        pieceSizes[q] = formatCellLines(k0, k1, text);
        pieceText[q] = text;
    }
}

} // namespace

bool writeAnswerOnTeam()
{
    const int lines = 2 * N - 1;
    if (teamSize == 1 || lines < TEAM_ANSWER_LINES) {
        return false;
    }
    pieceCells = (lines + ANSWER_PIECES - 1) / ANSWER_PIECES;
    pieceCount = (lines + pieceCells - 1) / pieceCells;
    nextPiece.store(0, std::memory_order_relaxed);
    runOnTeam(formatPieces);
    PathSum total = 0;
    for (int q = 0; q < pieceCount; ++q) {
        total += pieceSums[q];
    }
    writeAnswer(total, pieceText, pieceSizes, pieceCount);
    return true;
}
