// korvel-colsplit's answer worked out on the thread team that solveGrid
// leaves started: the sum of the placed cells' weights and the cell lines,
// in pieces that the members take one at a time.
#pragma once

// Writes the answer of solveGrid's path as writeAnswer does, with the sum
// of the placed cells' weights and the cell lines worked out in pieces by
// the team that solveGrid left started, and returns true; false, writing
// nothing, where there is no team or the path is too short to repay waking
// it.
bool writeAnswerOnTeam();
