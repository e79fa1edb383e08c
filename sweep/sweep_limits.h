// How far into the grid the sweep kernels reach at their own speed, apart
// from the kernels, so that a program's limits can rest on it without
// taking the kernels' declarations.
#pragma once

// The vector kernels compute a weight exactly in doubles only for a row
// and a column + 1 below this (sweep/strip_sweep_simd.inc proves it): their
// wavefront sweeps anything beyond one cell at a time, and a table's kept
// strips take no such detour, so sweepTable serves only rectangles inside.
inline constexpr int EXACT_SWEEP_LIMIT = 1 << 16;
