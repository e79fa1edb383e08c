// Entry points of the individual sweep kernels, all with the contract of
// sweepStrip, and the link through which a band of a shared sweep meets the
// band above it.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/task.h"
#include "core/thread_team.h"

// A band of rows of a sweep that several threads share: the band reads the
// row buffer's columns only once the band above has finished them, and
// tells the band below how far it has finished its own last row. Progress
// is counted in row-buffer columns, v = 0 .. w-1, on top of a base that
// tells the bands of one counter apart.
struct BandLink {
    Progress* upstream;  // the band above's, or null for the first band
    std::int64_t upstreamBase;
    Progress* own;
    std::int64_t ownBase;
    int syncColumns;  // how many columns to finish between two reports
};

// Returns once the band above has finished the first `columns` columns.
void awaitColumns(const BandLink& link, int columns);
// Reports that this band's last row is final in the first `columns` columns.
void publishColumns(const BandLink& link, int columns);

// With link null, each sweeps as sweepStrip does. With a link, the call is
// one band of a shared sweep: h is at most the kernel's band height, and the
// row buffer is read and written only as the link allows.
void sweepStripPlain(int i0, int j0, int s, int h, int w, PathSum* row, PathSum* lastOut, const BandLink* link);
void sweepStripPortable(int i0, int j0, int s, int h, int w, PathSum* row, PathSum* lastOut, const BandLink* link);
void sweepStripAvx2(int i0, int j0, int s, int h, int w, PathSum* row, PathSum* lastOut, const BandLink* link);
void sweepStripAvx512(int i0, int j0, int s, int h, int w, PathSum* row, PathSum* lastOut, const BandLink* link);

// Rows of one band: the wavefront kernels' strip height, so that a band is
// one skewed strip; the one-cell kernels' rows of a tile.
int bandRowsAvx2();
int bandRowsAvx512();
inline constexpr int SCALAR_BAND_ROWS = 32;
