// korvel-colsplit's walk back on a team: the rectangle cut into stages of
// anti-diagonals, the path's cell where it enters each stage found by one
// sweep that carries crossing rows, and the path's pieces in the stages
// walked at once, each as placePath walks a rectangle.
#pragma once

// A rectangle walked by stages is cut into at most this many.
inline constexpr int STAGE_COUNT = 64;

// placePath's method on a team, for a rectangle of any size and with any
// team, the main thread alone included: the path's cells on a few
// anti-diagonals found by one sweep, and the pieces between them walked at
// once, in stages as wide as placePath cuts them.
void placePathByStages(int r1, int c1, int r2, int c2);
// The same in stages of stageWidth anti-diagonals, at least the
// rectangle's anti-diagonals over STAGE_COUNT.
void placePathByStages(int r1, int c1, int r2, int c2, int stageWidth);
