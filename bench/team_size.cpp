// The team korvel-colsplit and korvel-rowsplit start for the KORVEL_THREADS
// in the environment: the count as the programs read it ("all": the CPUs
// this process may use, its affinity mask lowered to a cgroup CPU quota), at
// most MAX_TEAM. bench/threads.sh reports its `all` rows by it, so that a
// table never names a count the programs did not run on.
//   KORVEL_THREADS=all korvel_team_size
#include <algorithm>
#include <cstdio>

#include "team/environment.h"
#include "team/thread_team.h"

int main()
{
    int threads = 1;
    if (!readThreadCount("korvel_team_size", threads)) {
        return 2;
    }
    std::printf("%d\n", std::min(threads, MAX_TEAM));
    return 0;
}
