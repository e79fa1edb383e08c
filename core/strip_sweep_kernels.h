// Entry points of the individual sweep kernels, all with the contract of
// sweepTile.
#pragma once

#include "core/task.h"

void sweepStripPlain(int i0, int j0, int s, int h, int w, PathSum* row, PathSum* lastOut, const PathSum* leftIn);
void sweepStripPortable(int i0, int j0, int s, int h, int w, PathSum* row, PathSum* lastOut, const PathSum* leftIn);
void sweepStripAvx2(int i0, int j0, int s, int h, int w, PathSum* row, PathSum* lastOut, const PathSum* leftIn);
void sweepStripAvx512(int i0, int j0, int s, int h, int w, PathSum* row, PathSum* lastOut, const PathSum* leftIn);

// Rows the wavefront kernels sweep at once, one skewed strip; the one-cell
// kernels have no strips and count SCALAR_BAND_ROWS.
int bandRowsAvx2();
int bandRowsAvx512();
inline constexpr int SCALAR_BAND_ROWS = 32;
