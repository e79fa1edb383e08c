// Entry points of the individual sweep kernels, all with the contract of
// sweepStrip.
#pragma once

#include "core/task.h"

void sweepStripPlain(int i0, int j0, int s, int h, int w, PathSum* row, PathSum* lastOut);
void sweepStripPortable(int i0, int j0, int s, int h, int w, PathSum* row, PathSum* lastOut);
void sweepStripAvx2(int i0, int j0, int s, int h, int w, PathSum* row, PathSum* lastOut);
void sweepStripAvx512(int i0, int j0, int s, int h, int w, PathSum* row, PathSum* lastOut);
