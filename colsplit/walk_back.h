// The walk back block by block and the grid cache it works in, shared by
// the walk over the whole rectangle (grid_cache.cpp) and the walk of each
// stage's piece (staged_walk.cpp), which cut their regions alike.
#pragma once

#include <algorithm>
#include <cstddef>

#include "colsplit/grid_cache.h"
#include "colsplit/limits.h"
#include "core/task.h"
#include "sweep/strip_sweep.h"

// The whole rectangle is cut GRID_K ways, which bounds the memory kept; the
// regions inside it are cut up to INNER_K ways, so that at N = 65534 the
// next blocks down are walked in tables. Blocks are at least MIN_BLOCK
// cells across and down where the region is that large: a block restarts
// the kernel's strips, which costs about a strip's height of columns.
inline constexpr int INNER_K = 32;
inline constexpr int MIN_BLOCK = 128;
// A region of at most this many cells is walked in a table of its sums.
// Every region larger than that has a side above MIN_BLOCK, so it is cut
// into at least two blocks.
inline constexpr int BASE_CELLS = MIN_BLOCK * MIN_BLOCK;

constexpr int blockSide(int side, int k)
{
    return std::min(side, std::max((side + k - 1) / k, MIN_BLOCK));
}

// Blocks across a side of a region cut k ways: no more than k, and no more
// than blocks of MIN_BLOCK would make; never more than a larger side has.
constexpr int cutsUpTo(int side, int k)
{
    return std::min(k, (side + MIN_BLOCK - 1) / MIN_BLOCK);
}

// The entries traceRegion keeps for a region of h x w cells cut k ways and
// for the blocks it walks, the table apart: at most that, and no less for a
// larger region, so that a region's bound covers every block inside it.
constexpr std::size_t regionBound(int h, int w, int k)
{
    if (static_cast<long long>(h) * w <= BASE_CELLS) {
        return 0;
    }
    return static_cast<std::size_t>(cutsUpTo(h, k) - 1) * w + static_cast<std::size_t>(cutsUpTo(w, k) - 1) * h + w +
           regionBound(blockSide(h, k), blockSide(w, k), INNER_K);
}

// The kept rows and columns, and the working row, of each region between
// the whole rectangle and the block being walked: a stack, each region's
// entries above its parent's. On a team the whole rectangle may be walked
// by stages instead, after a sweep that keeps the crossing rows of every
// stage's first anti-diagonal.
//
// Why regionBound at MAX_SIDE bounds every stack a walk builds, whatever N
// and whatever region it starts from:
// - traceRegion keeps (kr - 1) * w + (kc - 1) * h + w entries for a region
//   of h x w cells, with kr = ceil(h / blockSide(h, k)) <= cutsUpTo(h, k),
//   since a block side is at least ceil(h / k) and at least MIN_BLOCK (or
//   all of h); likewise kc.
// - The region it enters next is at most one of its blocks, at most
//   blockSide(h, k) x blockSide(w, k), cut INNER_K ways.
// - blockSide and cutsUpTo never shrink as the side grows, so neither does
//   regionBound: a smaller region, or a block clipped by the walk, is
//   bounded by the bound of the larger one.
// By induction on the depth, the stack below any region is within the
// region's bound, and every region is within MAX_SIDE x MAX_SIDE; reserve
// checks it all the same.
constexpr std::size_t cacheBound()
{
    return regionBound(MAX_SIDE, MAX_SIDE, GRID_K);
}
inline constexpr std::size_t CACHE_ENTRIES = cacheBound();

// The grid cache, the table of the walk on one thread, and the zero sums
// around a rectangle walked alone (grid_cache.cpp). Once the path is placed
// the grid cache's storage holds the answer's text (answer_on_team.cpp).
extern PathSum gridCache[CACHE_ENTRIES];
extern PathSum baseTable[TABLE_ENTRIES];
// The sums above the start row and left of the start column: 0, which no
// real path sum is below.
extern PathSum zeroSums[MAX_SIDE];

// What one walk works in: a stack of entries for its regions' kept rows and
// columns, a table for the regions it walks cell by cell, and where it ends.
// A walk on one thread has the whole grid cache; walks run at once each
// have a part of it.
struct WalkSpace {
    PathSum* cache;
    std::size_t capacity;
    std::size_t used;
    PathSum* table;
    int startRow;
    int startCol;
    // False for a stage after the first, whose start cell the stage before
    // places as its last.
    bool placesStart = true;
};

// Reserves that many entries on top of the space's stack, which must have
// room for them, and returns the first.
PathSum* reserve(WalkSpace& space, std::size_t entries);

// The region is rows r0 .. r1 and columns c0 .. c1, cut at most k ways,
// with the best sums of the row above it in top[0 .. w-1] and of the
// column left of it in left[0 .. h-1]. The walk enters it at its last
// cell (r1, c1), places the cells it passes and returns the first cell
// past the region, or row 0 once it has placed the space's start cell.
Cell traceRegion(WalkSpace& space, int r0, int c0, int r1, int c1, const PathSum* top, const PathSum* left, int k);
