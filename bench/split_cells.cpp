// Cells swept by each of korvel-colsplit's two ways of placing the path on
// one grid: the column-split recursion and the grid cache. Meaningful in a
// build with KORVEL_COUNT_CELLS=ON, which bench/cells.sh makes.
//   korvel_split_cells N B P
#include <cstdio>
#include <cstdlib>

#include "colsplit/grid_cache.h"
#include "colsplit/reference_recursion.h"
#include "sweep/strip_sweep.h"

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "Usage: korvel_split_cells N B P\n");
        return 2;
    }
    N = std::atoi(argv[1]);
    B = std::atoi(argv[2]);
    P = std::atoi(argv[3]);
    if (N < 1 || N > COLSPLIT_MAX_N || P == 0 || sweptCells() < 0) {
        std::fprintf(stderr, "korvel_split_cells: needs 1 <= N <= %d, P != 0 and a build with KORVEL_COUNT_CELLS=ON\n",
                     COLSPLIT_MAX_N);
        return 2;
    }
    const double square = static_cast<double>(N) * N;
    const long long start = sweptCells();
    solveRectangle(1, 1, N, N);
    const long long split = sweptCells() - start;
    placePath(1, 1, N, N);
    const long long cache = sweptCells() - start - split;
    std::printf("%d\t%d\t%d\t%.4f\t%.4f\n", N, B, P, split / square, cache / square);
    return 0;
}
