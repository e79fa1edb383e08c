#include "crosscheck/programs.h"

#include <algorithm>
#include <vector>

#include "crosscheck/answer.h"

bool serves(int program, int n)
{
    return n >= 1 && n <= programCapacity[program];
}

std::string shortName(int program)
{
    return std::string(programNames[program]).substr(7);
}

double defaultTimeout(int n)
{
    // 33 s at N = 1000, where korvel-slow takes about 2 s alone, and 60 s
    // at N = 10000, where korvel-dummy takes about 1 s.
    return 30.0 + 3.0 * n / 1000.0;
}

std::size_t outputLimitFor(int n)
{
    return longestAnswer(std::max(n, 1)) + 4096;
}

unsigned long long memoryNeed(int n)
{
    const unsigned long long side = static_cast<unsigned long long>(std::max(n, 0)) + 1;
    const unsigned long long table = serves(DUMMY, n) ? 8 * side * side : 0;
    return table + (64ull << 20);
}

ProgramRuns runPrograms(const ProgramPaths& paths, const Task& task, double timeoutSeconds)
{
    RunOptions options;
    options.timeoutSeconds = timeoutSeconds;
    options.outputLimit = outputLimitFor(task.n);
    options.errorLimit = ERROR_LIMIT;
    std::vector<Launch> launches;
    for (const std::string& path : paths) launches.push_back(Launch{path, taskInput(task), options});
    const std::vector<ProgramRun> runs = runSideBySide(launches);
    ProgramRuns result;
    std::copy(runs.begin(), runs.end(), result.begin());
    return result;
}
