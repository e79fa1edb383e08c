// korvel-rowsplit's solver on a team: the workers take part in the large
// rectangles' sweeps, and the path is the one-thread path.
#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "rowsplit/solver.h"
#include "team/parallel_sweep.h"
#include "team/thread_team.h"

namespace {

TEST(RowsplitSharing, WorkersSweepTheLargeRectangles)
{
    N = 4000;
    B = 2147483647;
    P = 1000000007;
    std::fill(lastCol, lastCol + ROW_LEN, 0);
    const PathSum expectedSum = solveRows(1, N, 1, N);
    const std::vector<int> expectedCols(lastCol + 1, lastCol + N + 1);
    ASSERT_EQ(tilesRunByWorkers(), 0) << "nothing is shared on one thread";
    for (int team : {2, 8}) {
        startTeam(team);
        const long long before = tilesRunByWorkers();
        // The caller could sweep every tile itself if no worker woke in
        // time; a few solves must show a worker's tile.
        for (int attempt = 0; attempt < 20 && tilesRunByWorkers() == before; ++attempt) {
            std::fill(lastCol, lastCol + ROW_LEN, 0);
            EXPECT_EQ(solveRows(1, N, 1, N), expectedSum) << "team " << team;
            ASSERT_EQ(std::vector<int>(lastCol + 1, lastCol + N + 1), expectedCols) << "team " << team;
        }
        stopTeam();
        EXPECT_GT(tilesRunByWorkers(), before) << "no worker ran a tile, team " << team;
    }
}

} // namespace
