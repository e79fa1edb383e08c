#include <algorithm>
#include <climits>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "colsplit/answer_on_team.h"
#include "colsplit/grid_cache.h"
#include "colsplit/placed_path.h"
#include "colsplit/reference_recursion.h"
#include "colsplit/staged_walk.h"
#include "fulltable/solver.h"
#include "sweep/strip_sweep.h"
#include "team/thread_team.h"
#include "tests/path_check.h"

namespace {

void setTask(int n, int b, int p)
{
    N = n;
    B = b;
    P = p;
}

std::vector<Cell> solvedPath()
{
    solveRectangle(1, 1, N, N);
    return std::vector<Cell>(pathCells, pathCells + 2 * N - 1);
}

TEST(ColsplitSweeps, CrossingTotalsOfTheExamples)
{
    struct Case {
        int b, p;
        PathSum totals[3];
    };
    for (const Case& c : {Case{1, 4, {11, 11, 9}}, Case{5, 7, {15, 17, 15}}}) {
        setTask(3, c.b, c.p);
        sweepForward(1, 1, 3, 2);
        sweepBackward(1, 3, 3, 3);
        for (int r = 1; r <= 3; ++r) {
            EXPECT_EQ(fwdSum[r] + bwdSum[r], c.totals[r - 1]) << "B=" << c.b << " row " << r;
        }
    }
}

TEST(ColsplitSweeps, SumsOfAnInnerRectangle)
{
    // Rows 2..5, columns 3..4 | 5..7 of a 7x7 grid against the brute force
    // of the sub-rectangle's own corners.
    setTask(7, 12345, 1000);
    sweepForward(2, 3, 5, 4);
    for (int r = 2; r <= 5; ++r) {
        // Best sum from (2, 3) to (r, 4): a small dynamic programme.
        PathSum table[8][8] = {};
        for (int i = 2; i <= r; ++i) {
            for (int j = 3; j <= 4; ++j) {
                const PathSum up = i > 2 ? table[i - 1][j] : 0;
                const PathSum left = j > 3 ? table[i][j - 1] : 0;
                table[i][j] = F(i, j, B, P) + std::max(up, left);
            }
        }
        EXPECT_EQ(fwdSum[r], table[r][4]) << "row " << r;
    }
    sweepBackward(2, 5, 5, 7);
    for (int r = 2; r <= 5; ++r) {
        PathSum table[9][9] = {};
        for (int i = 5; i >= r; --i) {
            for (int j = 7; j >= 5; --j) {
                const PathSum down = i < 5 ? table[i + 1][j] : 0;
                const PathSum right = j < 7 ? table[i][j + 1] : 0;
                table[i][j] = F(i, j, B, P) + std::max(down, right);
            }
        }
        EXPECT_EQ(bwdSum[r], table[r][5]) << "row " << r;
    }
}

// Among tied best paths the solver keeps every anti-diagonal's cell as high
// as possible, which is what "smallest crossing row at every split" gives.
TEST(ColsplitSolver, MatchesBruteForceAndTieRule)
{
    for (const SmallTask& t : smallGridTasks()) {
        const int n = t.n, b = t.b, p = t.p;
        setTask(n, b, p);
        const Reference ref = bruteForce(n, b, p);
        const std::vector<Cell> path = solvedPath();
        PathSum sum = 0;
        for (const Cell& c : path) {
            sum += F(c.row, c.col, b, p);
        }
        ASSERT_EQ(sum, ref.best) << "N=" << n << " B=" << b << " P=" << p;
        ASSERT_EQ(formatAnswer(sum, path), formatAnswer(ref.best, ref.highest))
            << "N=" << n << " B=" << b << " P=" << p;
    }
}

TEST(ColsplitSolver, AllZeroWeightsRunAlongTheTopRow)
{
    setTask(9, 0, 5);
    const std::vector<Cell> path = solvedPath();
    for (int k = 0; k < 2 * 9 - 1; ++k) {
        const Cell expected = k < 9 ? Cell{1, k + 1} : Cell{k - 7, 9};
        EXPECT_EQ(path[k].row, expected.row) << k;
        EXPECT_EQ(path[k].col, expected.col) << k;
    }
}

// The grid cache must place exactly the cells of the recursion: on
// rectangles anywhere in the grid, from single cells to several levels of
// blocks deep, on grids where nearly every path ties, and with the corner
// rows and columns at the top of the range.
struct Weights {
    int b, p;
};
const Weights tieHeavy[] = {{1, 1},        {1, 2},
                            {7, 3},        {5, -2},
                            {0, 1000},     {INT_MIN, 7},
                            {INT_MAX, 2},  {INT_MIN, INT_MIN},
                            {12345, 1000}, {INT_MAX, 1000000007},
                            {-7, 5}};

std::vector<Cell> placedBy(void (*place)(int, int, int, int), int r1, int c1, int r2, int c2)
{
    std::fill(pathCells + r1 + c1 - 2, pathCells + r2 + c2 - 1, Cell{0, 0});
    place(r1, c1, r2, c2);
    return std::vector<Cell>(pathCells + r1 + c1 - 2, pathCells + r2 + c2 - 1);
}

// placedBy with a team of that many members started for it.
std::vector<Cell> placedOnTeam(int team, void (*place)(int, int, int, int), int r1, int c1, int r2, int c2)
{
    startTeam(team);
    std::vector<Cell> cells = placedBy(place, r1, c1, r2, c2);
    stopTeam();
    return cells;
}

void expectSamePath(int r1, int c1, int r2, int c2, const std::string& what)
{
    const std::vector<Cell> expected = placedBy(solveRectangle, r1, c1, r2, c2);
    const std::vector<Cell> got = placedBy(placePath, r1, c1, r2, c2);
    ASSERT_EQ(formatAnswer(0, got), formatAnswer(0, expected))
        << what << " rectangle (" << r1 << ", " << c1 << ") - (" << r2 << ", " << c2 << ")";
}

std::string taskText()
{
    return "N=" + std::to_string(N) + " B=" + std::to_string(B) + " P=" + std::to_string(P);
}

TEST(GridCache, PlacesTheRecursionsPathOnRectangles)
{
    std::mt19937 random(20261218);
    for (const Weights& wt : tieHeavy) {
        setTask(65534, wt.b, wt.p);
        for (int trial = 0; trial < 12; ++trial) {
            // Sides up to a few blocks of the smallest size, and long thin
            // ones; corners anywhere, up to the last row and column.
            const int side = trial < 4 ? 1 + static_cast<int>(random() % 40) : 1 + static_cast<int>(random() % 700);
            const int h = trial % 3 == 0 ? 1 + static_cast<int>(random() % 3) : side;
            const int w = trial % 3 == 1 ? 1 + static_cast<int>(random() % 3) : side + static_cast<int>(random() % 50);
            const int r1 = 1 + static_cast<int>(random() % (65534 - h + 1));
            const int c1 = trial == 5 ? 65534 - w + 1 : 1 + static_cast<int>(random() % (65534 - w + 1));
            expectSamePath(r1, c1, r1 + h - 1, c1 + w - 1, taskText());
        }
    }
}

// Whole grids with N at and around the sides where a region is walked in a
// table, cut into blocks of the smallest side, or cut GRID_K ways.
TEST(GridCache, PlacesTheRecursionsPathOnWholeGrids)
{
    const int sides[] = {1, 2, 3, 127, 128, 129, 255, 256, 257, 2047, 2048, 2049, 4095, 4096, 4097};
    for (const int n : sides) {
        for (const Weights& wt : {tieHeavy[1], tieHeavy[4], tieHeavy[9], tieHeavy[10]}) {
            setTask(n, wt.b, wt.p);
            expectSamePath(1, 1, n, n, taskText());
        }
    }
}

// Every kernel gives the same sums, and the walk reads them exactly.
TEST(GridCache, EveryKernelPlacesTheSamePath)
{
    const SweepKernel before = selectedSweepKernel();
    for (const SweepKernel kernel : allSweepKernels) {
        if (!selectSweepKernel(kernel)) {
            continue;
        }
        for (const SmallTask& t :
             {SmallTask{300, 1, 2}, SmallTask{1000, INT_MAX, 1000000007}, SmallTask{2049, -7, 5}}) {
            setTask(t.n, t.b, t.p);
            expectSamePath(1, 1, t.n, t.n, std::string(sweepKernelName(kernel)) + " " + taskText());
        }
    }
    selectSweepKernel(before);
}

// The sweeps large enough to share run on the team, tile by tile; every team
// size places the cells one thread places.
TEST(GridCache, EveryTeamSizePlacesTheSamePath)
{
    // At 24001 the blocks of the first cut are large enough to be shared
    // too, from kept rows and columns that are not zeros.
    for (const SmallTask& t : {SmallTask{4097, 1, 2}, SmallTask{5000, INT_MIN, 1000000007}, SmallTask{4500, 0, 1},
                               SmallTask{24001, 12345, 1000}}) {
        setTask(t.n, t.b, t.p);
        const std::vector<Cell> expected = placedBy(solveRectangle, 1, 1, t.n, t.n);
        for (const int team : {1, 2, 3, 8}) {
            const std::vector<Cell> got = placedOnTeam(team, placePath, 1, 1, t.n, t.n);
            ASSERT_EQ(formatAnswer(0, got), formatAnswer(0, expected)) << taskText() << " team " << team;
        }
    }
}

// The largest grid, both ways, with a team for the grid cache, and by
// stages: those are wide and tall, and their parts of the grid cache the
// largest.
TEST(GridCache, LargestGridPlacesTheRecursionsPath)
{
    for (const Weights& wt : {tieHeavy[1], tieHeavy[9]}) {
        setTask(COLSPLIT_MAX_N, wt.b, wt.p);
        const std::vector<Cell> expected = placedBy(solveRectangle, 1, 1, N, N);
        const std::vector<Cell> got = placedOnTeam(4, placePath, 1, 1, N, N);
        ASSERT_EQ(formatAnswer(0, got), formatAnswer(0, expected)) << taskText();
        const std::vector<Cell> staged = placedOnTeam(8, placePathByStages, 1, 1, N, N);
        ASSERT_EQ(formatAnswer(0, staged), formatAnswer(0, expected)) << "by stages " << taskText();
    }
}

// By stages: the path's cells on the stages' first anti-diagonals from one
// sweep that carries crossing rows, and the stages walked at once, each alone from
// where the path enters it. Grids where nearly every path ties, at sides
// from one stage to the most, every kernel, teams that take the stages one
// by one or several at once, against the recursion.
TEST(StagedPath, PlacesTheRecursionsPathOnWholeGrids)
{
    const SweepKernel before = selectedSweepKernel();
    for (const int n : {1, 2, 3, 129, 300, 1000, 2049, 4097}) {
        for (const Weights& wt : tieHeavy) {
            if (n == 4097 && wt.p > 7) {
                continue;
            }
            setTask(n, wt.b, wt.p);
            selectSweepKernel(before);
            const std::vector<Cell> expected = placedBy(solveRectangle, 1, 1, n, n);
            for (const SweepKernel kernel : allSweepKernels) {
                if (!selectSweepKernel(kernel) || (kernel == plainKernel && n > 2049)) {
                    continue;
                }
                for (const int team : {1, 3, 8}) {
                    const std::vector<Cell> got = placedOnTeam(team, placePathByStages, 1, 1, n, n);
                    ASSERT_EQ(formatAnswer(0, got), formatAnswer(0, expected))
                        << sweepKernelName(kernel) << " team " << team << " " << taskText();
                }
            }
        }
    }
    selectSweepKernel(before);
}

// The width placeInStages gives its stages.
int stageWidth = 0;

void placeInStages(int r1, int c1, int r2, int c2)
{
    placePathByStages(r1, c1, r2, c2, stageWidth);
}

// Stage edges on the path's turns, one anti-diagonal before and after them,
// and on the end cell, for paths of every shape: along the first row and
// down the last column, where all weights tie or alternate; the diagonal,
// never more than two cells off it (B = -43, P = 128); ties of three
// weights, and large weights, whose paths turn everywhere. Each path is
// first checked to have its shape, so that a changed weight would not leave
// a case testing nothing.
TEST(StagedPath, StageEdgesOnThePathsTurns)
{
    struct Case {
        int n, b, p;
        bool edge; // along the first row and down the last column, else anywhere
        int maxOffDiagonal;
        std::vector<int> widths;
    };
    // At N = 300 a stage is at least 599 / 64 = 10 anti-diagonals wide; the
    // edge paths turn at (1, 300), anti-diagonal 299 from the start, which is
    // 13 * 23 and 299; 598, the end cell's, is 26 * 23 and 2 * 299.
    const Case cases[] = {
        {300, 1, 2, true, 299, {23, 299, 298, 300, 22, 24, 599}},  {300, 5, 1, true, 299, {23, 299, 298, 300, 10}},
        {300, -43, 128, false, 2, {19, 20, 21, 23, 64, 299, 300}}, {257, 7, 3, false, 58, {17, 32, 128, 129, 511}},
        {300, INT_MAX, 1000000007, false, 50, {19, 23, 100, 150}},
    };
    const SweepKernel before = selectedSweepKernel();
    for (const Case& c : cases) {
        setTask(c.n, c.b, c.p);
        selectSweepKernel(before);
        const std::vector<Cell> expected = placedBy(solveRectangle, 1, 1, c.n, c.n);
        int off = 0;
        for (const Cell& cell : expected) {
            off = std::max(off, std::abs(cell.row - cell.col));
        }
        ASSERT_EQ(off, c.maxOffDiagonal) << taskText();
        if (c.edge) {
            ASSERT_EQ(expected[c.n - 1].row, 1) << taskText();
            ASSERT_EQ(expected[c.n - 1].col, c.n) << taskText();
        }
        for (const SweepKernel kernel : allSweepKernels) {
            if (!selectSweepKernel(kernel)) {
                continue;
            }
            for (const int width : c.widths) {
                stageWidth = width;
                for (const int team : {1, 3, 8}) {
                    const std::vector<Cell> got = placedOnTeam(team, placeInStages, 1, 1, c.n, c.n);
                    ASSERT_EQ(formatAnswer(0, got), formatAnswer(0, expected))
                        << sweepKernelName(kernel) << " stages of " << width << " team " << team << " " << taskText();
                }
            }
        }
    }
    selectSweepKernel(before);
}

// Grids as a team places them by stages, with stages that the walk cuts
// into blocks and tables.
TEST(StagedPath, LargerGridsPlaceTheRecursionsPath)
{
    for (const int n : {8192, 16384}) {
        for (const Weights& wt : {tieHeavy[0], tieHeavy[2], tieHeavy[4], tieHeavy[9], tieHeavy[10]}) {
            setTask(n, wt.b, wt.p);
            const std::vector<Cell> expected = placedBy(solveRectangle, 1, 1, n, n);
            const std::vector<Cell> got = placedOnTeam(10, placePath, 1, 1, n, n);
            ASSERT_EQ(formatAnswer(0, got), formatAnswer(0, expected)) << taskText();
        }
    }
}

// Rectangles anywhere in the largest grid, long thin ones too: the stages
// start at the rectangle's own corner.
TEST(StagedPath, PlacesTheRecursionsPathOnRectangles)
{
    std::mt19937 random(20261219);
    for (const Weights& wt : tieHeavy) {
        setTask(65534, wt.b, wt.p);
        for (int trial = 0; trial < 6; ++trial) {
            const int h = trial % 3 == 0 ? 1 + static_cast<int>(random() % 3) : 1 + static_cast<int>(random() % 900);
            const int w = trial % 3 == 1 ? 1 + static_cast<int>(random() % 3) : 129 + static_cast<int>(random() % 2000);
            const int r1 = 1 + static_cast<int>(random() % (65534 - h + 1));
            const int c1 = trial == 5 ? 65534 - w + 1 : 1 + static_cast<int>(random() % (65534 - w + 1));
            const std::vector<Cell> expected = placedBy(solveRectangle, r1, c1, r1 + h - 1, c1 + w - 1);
            const std::vector<Cell> got = placedOnTeam(4, placePathByStages, r1, c1, r1 + h - 1, c1 + w - 1);
            ASSERT_EQ(formatAnswer(0, got), formatAnswer(0, expected))
                << taskText() << " rectangle (" << r1 << ", " << c1 << ") " << h << " x " << w;
        }
    }
}

// The best sums from (r0, c0) to the cells of rows r0 .. N and columns
// c0 .. N with zero sums around them, N + 1 to a row.
std::vector<PathSum> sumsFrom(int r0, int c0)
{
    std::vector<PathSum> s(static_cast<std::size_t>(N + 1) * (N + 1), 0);
    for (int i = r0; i <= N; ++i) {
        for (int j = c0; j <= N; ++j) {
            s[i * (N + 1) + j] = F(i, j, B, P) + std::max(s[(i - 1) * (N + 1) + j], s[i * (N + 1) + j - 1]);
        }
    }
    return s;
}

// Counted from the cell where the path enters a stage, the stage's sums are
// at most the whole grid's and equal on the path, but off the path they
// fall short wherever every best path to the cell passes above or left of
// the entry cell, outside the stage's rectangle. Here they do at the cell
// above a path cell the walk leaves to the left, in the second of the
// grid's three stages (anti-diagonals 128 to 255 from the start: up to
// N = 4096 a stage is 128 anti-diagonals wide), and the stage's walk still
// goes left there.
TEST(StagedPath, GoesLeftWhereTheSumAboveFallsShort)
{
    setTask(140, 12345, 1000);
    const std::vector<Cell> expected = placedBy(solveRectangle, 1, 1, N, N);
    const Cell entry = expected[128];
    const std::vector<PathSum> whole = sumsFrom(1, 1);
    const std::vector<PathSum> stage = sumsFrom(entry.row, entry.col);
    const auto fromEntry = [&](const std::vector<PathSum>& s, int i, int j) {
        return s[i * (N + 1) + j] - s[entry.row * (N + 1) + entry.col];
    };
    bool fallsShort = false;
    for (std::size_t k = 129; k <= 256; ++k) {
        const Cell c = expected[k];
        fallsShort = fallsShort || (c.row > entry.row && expected[k - 1].col == c.col - 1 &&
                                    fromEntry(stage, c.row - 1, c.col) < fromEntry(whole, c.row - 1, c.col));
    }
    ASSERT_TRUE(fallsShort) << "no sum above a path cell the walk leaves to the left falls short in the stage";
    const std::vector<Cell> staged = placedOnTeam(3, placePathByStages, 1, 1, N, N);
    ASSERT_EQ(formatAnswer(0, staged), formatAnswer(0, expected)) << taskText();
}

// The full table's back-walk takes the entry above whenever it is at least
// the one to the left: the same path, found by a wholly different method.
TEST(GridCache, PlacesTheFullTablesPath)
{
    for (const SmallTask& t : {SmallTask{1, 7, 1000}, SmallTask{3, 1, 4}, SmallTask{600, 1, 2},
                               SmallTask{1500, INT_MAX, 1000000007}, SmallTask{2100, 5, -3}}) {
        setTask(t.n, t.b, t.p);
        ASSERT_TRUE(sizeTable());
        fillTable();
        std::ostringstream printed;
        std::streambuf* const saved = std::cout.rdbuf(printed.rdbuf());
        printPath(t.n, t.n);
        std::cout.rdbuf(saved);
        const std::vector<Cell> got = placedBy(placePath, 1, 1, t.n, t.n);
        ASSERT_EQ("0\n" + printed.str(), formatAnswer(0, got)) << taskText();
        const std::vector<Cell> staged = placedOnTeam(3, placePathByStages, 1, 1, t.n, t.n);
        ASSERT_EQ("0\n" + printed.str(), formatAnswer(0, staged)) << "by stages " << taskText();
    }
}

// What write() writes to standard output, read back from a file that
// stands in for it.
template <typename Write>
std::string writtenBy(Write write)
{
    std::fflush(stdout);
    const int saved = dup(1);
    std::FILE* const file = std::tmpfile();
    if (saved < 0 || file == nullptr || dup2(fileno(file), 1) < 0) {
        ADD_FAILURE() << "standard output could not be redirected";
        return {};
    }
    write();
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    std::string text;
    std::rewind(file);
    for (int c; (c = std::fgetc(file)) != EOF;) {
        text += static_cast<char>(c);
    }
    std::fclose(file);
    return text;
}

std::string writtenAnswer(PathSum total)
{
    return writtenBy([total] { writeAnswer(total); });
}

// Where two long texts first differ, a line of each: comparing them whole in
// an assertion would have GoogleTest diff megabytes.
std::string firstDifference(const std::string& got, const std::string& expected)
{
    const auto at = std::mismatch(got.begin(), got.end(), expected.begin(), expected.end());
    const std::size_t from = got.rfind('\n', static_cast<std::size_t>(at.first - got.begin()));
    const std::size_t start = from == std::string::npos ? 0 : from + 1;
    const auto lineAt = [start](const std::string& text) { return text.substr(start, text.find('\n', start) - start); };
    return "first difference at byte " + std::to_string(at.first - got.begin()) + ": got \"" + lineAt(got) +
           "\", expected \"" + lineAt(expected) + "\"";
}

// The lines of a path's cells are counted up from the line before, and any
// cell that is not one step down or right of the one before is converted
// afresh: both give the bytes of the plain conversion. The path climbs
// through every carry up to tens of thousands of rows and columns; now and
// then it jumps to values no step reaches, and takes one step right from
// there: negative values, zero, -1 to 0, the top of int, all nines.
TEST(ColsplitAnswer, CountedLinesMatchConvertedOnes)
{
    const int jumps[] = {0, -1, INT_MIN, INT_MAX - 1, INT_MAX, 9, 99999, 999999999, -10, 1000000000, 7};
    std::mt19937 random(20);
    const auto jump = [&] { return jumps[random() % std::size(jumps)]; };
    N = 65534;
    std::vector<Cell> cells;
    Cell walked{1, 1};
    for (int k = 0; k <= 2 * N - 2; ++k) {
        if (k > 0 && random() % 200 == 0) {
            const Cell away{jump(), jump()};
            cells.push_back(away);
            cells.push_back(Cell{away.row, away.col == INT_MAX ? away.col : away.col + 1});
            ++k;
            continue;
        }
        if (k > 0) {
            (walked.row < N && (walked.col == N || random() % 2 == 0) ? walked.row : walked.col) += 1;
        }
        cells.push_back(walked);
    }
    cells.resize(static_cast<std::size_t>(2 * N - 1));
    std::copy(cells.begin(), cells.end(), pathCells);
    const PathSum total = -1234567890123LL;
    const std::string got = writtenAnswer(total);
    const std::string expected = formatAnswer(total, cells);
    EXPECT_TRUE(got == expected) << firstDifference(got, expected);
    // The path of a whole grid, its last cell (N, N) included.
    std::vector<Cell> path;
    for (int k = 0; k <= 2 * N - 2; ++k) {
        path.push_back(k < N ? Cell{1, k + 1} : Cell{k - N + 2, N});
    }
    std::copy(path.begin(), path.end(), pathCells);
    const std::string gotPath = writtenAnswer(0);
    const std::string expectedPath = formatAnswer(0, path);
    EXPECT_TRUE(gotPath == expectedPath) << firstDifference(gotPath, expectedPath);
}

// On a team the sum and the cell lines are worked out in pieces: the same
// bytes as one thread writes, for paths that turn at random, with carries
// in both numbers at piece edges and inside pieces, and along the edges; on
// one thread, and for a short path, nothing is written and writeAnswer is
// left to write it.
TEST(ColsplitAnswer, TheTeamWritesTheSameBytes)
{
    std::mt19937 random(21);
    setTask(65534, 2147483647, 1000000007);
    std::vector<Cell> turning;
    Cell walked{1, 1};
    for (int k = 0; k <= 2 * N - 2; ++k) {
        if (k > 0) {
            (walked.row < N && (walked.col == N || random() % 3 == 0) ? walked.row : walked.col) += 1;
        }
        turning.push_back(walked);
    }
    std::vector<Cell> edge;
    for (int k = 0; k <= 2 * N - 2; ++k) {
        edge.push_back(k < N ? Cell{1, k + 1} : Cell{k - N + 2, N});
    }
    for (const std::vector<Cell>& path : {turning, edge}) {
        std::copy(path.begin(), path.end(), pathCells);
        PathSum total = 0;
        for (const Cell& c : path) {
            total += F(c.row, c.col, B, P);
        }
        const std::string expected = formatAnswer(total, path);
        for (const int team : {1, 3, 8}) {
            startTeam(team);
            bool wrote = false;
            const std::string got = writtenBy([&wrote] { wrote = writeAnswerOnTeam(); });
            stopTeam();
            ASSERT_EQ(wrote, team > 1) << "team " << team;
            if (wrote) {
                EXPECT_TRUE(got == expected) << "team " << team << ": " << firstDifference(got, expected);
            } else {
                EXPECT_EQ(got, "") << "team " << team;
            }
        }
    }
    setTask(3, 1, 4);
    startTeam(3);
    bool wrote = true;
    const std::string got = writtenBy([&wrote] { wrote = writeAnswerOnTeam(); });
    stopTeam();
    EXPECT_FALSE(wrote);
    EXPECT_EQ(got, "");
}

} // namespace
