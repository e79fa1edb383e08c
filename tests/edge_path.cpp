// A stand-in candidate for korvel-crosscheck's tests: reads N B P and prints
// the path along the first row and down the last column with the true sum
// of its weights. A valid answer, so only a best sum tells it from a right
// one, and on most grids that path is not a best one.
#include <cstdio>

#include "core/task.h"

int main()
{
    int n = 0, b = 0, p = 0;
    if (std::scanf("%d %d %d", &n, &b, &p) != 3 || n < 1 || p == 0) {
        return 2;
    }
    PathSum sum = 0;
    for (int j = 1; j <= n; ++j) {
        sum += F(1, j, b, p);
    }
    for (int i = 2; i <= n; ++i) {
        sum += F(i, n, b, p);
    }
    std::printf("%lld\n", static_cast<long long>(sum));
    for (int j = 1; j <= n; ++j) {
        std::printf("1 %d\n", j);
    }
    for (int i = 2; i <= n; ++i) {
        std::printf("%d %d\n", i, n);
    }
    return 0;
}
