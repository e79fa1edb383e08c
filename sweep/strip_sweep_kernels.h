// Entry points of the individual sweep kernels, all with the contract of
// sweepPatch, and the height of the strip each sweeps at once.
#pragma once

#include <algorithm>

#include "core/task.h"
#include "sweep/strip_sweep.h"
#include "sweep/sweep_limits.h"

void sweepPatchPlain(const Patch& patch);
void sweepPatchPortable(const Patch& patch);
// The kernels with the contract of sweepCrossingPatch.
void sweepCrossingPatchPlain(const CrossingPatch& patch);
void sweepCrossingPatchPortable(const CrossingPatch& patch);

// The first crossed anti-diagonal at or after anti-diagonal d of a crossing
// patch (crossEvery > 0, d at or after crossFrom), as its k and how many
// anti-diagonals after d it comes.
struct NextCrossing {
    int k;
    int after;
};

inline NextCrossing nextCrossing(int crossFrom, int crossEvery, int d)
{
    const int k = std::max(1, (d - crossFrom + crossEvery - 1) / crossEvery);
    return NextCrossing{k, crossFrom + k * crossEvery - d};
}

// The one-cell kernels have no strips; a shared sweep cuts its bands as if
// they swept this many rows at once.
inline constexpr int ONE_CELL_STRIP_ROWS = 32;

// The instruction sets each vector kernel's code is built for, as a target
// attribute names them: the kernel's region (sweep/isa_region.h) is built for
// this target, and its support check asks the CPU for every set named here,
// so that the two cannot drift apart.
#define KORVEL_AVX2_TARGET "avx2,fma"
#define KORVEL_AVX512_TARGET "avx512f,fma"
#define KORVEL_AVX512IFMA_TARGET "avx512f,fma,avx512ifma"

// The vector kernels. Every function built with an instruction set that the
// CPU may lack is in one of these namespaces and gets that instruction set
// by a target attribute of its own; the rest of the two objects, including
// every copy of an inline function from a shared header, is built for the
// baseline, so the linker can never hand portable code a vector copy.
namespace isa_avx2 {
void sweepPatch(const Patch& patch);
// One strip of stripRows() rows from (i0, j0) forwards, w >= stripRows()
// columns wide, as sweepPatch sweeps it, keeping what each step computes:
// row l's cell at column v is kept[(v + l) * stripRows() + keptPlace(l)].
void sweepKeptStrip(int i0, int j0, int w, PathSum* row, const PathSum* leftIn, PathSum* kept);
int keptPlace(int l);
void sweepCrossingPatch(const CrossingPatch& patch);
// Rows one skewed strip covers.
int stripRows();
} // namespace isa_avx2

namespace isa_avx512 {
void sweepPatch(const Patch& patch);
// One strip of stripRows() rows from (i0, j0) forwards, w >= stripRows()
// columns wide, as sweepPatch sweeps it, keeping what each step computes:
// row l's cell at column v is kept[(v + l) * stripRows() + keptPlace(l)].
void sweepKeptStrip(int i0, int j0, int w, PathSum* row, const PathSum* leftIn, PathSum* kept);
int keptPlace(int l);
void sweepCrossingPatch(const CrossingPatch& patch);
int stripRows();
} // namespace isa_avx512

namespace isa_avx512ifma {
void sweepPatch(const Patch& patch);
// One strip of stripRows() rows from (i0, j0) forwards, w >= stripRows()
// columns wide, as sweepPatch sweeps it, keeping what each step computes:
// row l's cell at column v is kept[(v + l) * stripRows() + keptPlace(l)].
void sweepKeptStrip(int i0, int j0, int w, PathSum* row, const PathSum* leftIn, PathSum* kept);
int keptPlace(int l);
void sweepCrossingPatch(const CrossingPatch& patch);
int stripRows();
} // namespace isa_avx512ifma
