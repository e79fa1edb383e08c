// Running the seeded inputs, several at a time, and finding the first one in
// input order on which the programs disagree.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "crosscheck/programs.h"

// The most inputs that run at once, and the longest --timeout: a million
// seconds, past any run anyone waits for.
inline constexpr unsigned MAX_JOBS = 1024;
inline constexpr double MAX_TIMEOUT_SECONDS = 1e6;

struct Schedule {
    std::uint64_t seed = 1;
    std::uint64_t count = 300;
    int maxN = 1000;
    // At most this many inputs run at once ...
    unsigned jobs = 1;
    // ... and fewer while their memoryNeed adds up past this many bytes;
    // an input that needs more than all of it runs alone.
    unsigned long long memoryBudget = 0;
    // Seconds each input may take; 0 for defaultTimeout(N).
    double timeoutSeconds = 0;
};

struct Progress {
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    int largestN = 0;   // among the inputs done
    double elapsed = 0; // seconds since the start
    bool last = false;  // the call after the last input
};

struct Outcome {
    // Set when a disagreement was found: the first in input order.
    bool disagreement = false;
    std::uint64_t index = 0; // 0-based
    Task task{};
    ProgramRuns runs;
    std::vector<ProgramRun> candidateRuns;
    std::string fault;
    // The largest N among the inputs checked.
    int largestN = 0;
    // Per candidate, how many of the inputs checked were given to it and the
    // largest N among them.
    std::vector<std::uint64_t> heldTo;
    std::vector<int> largestHeld;
    // Not empty when checking could not go on: a program that cannot be
    // started, or a pipe or process that cannot be made.
    std::string trouble;
};

// Draws the inputs in order and runs them under the schedule's bounds; the
// inputs checked and the outcome do not depend on jobs or memoryBudget. With
// KORVEL_ variables in force the inputs include large grids, and a program
// whose reference does not serve N is held to its own run without them.
// Jobs are fewer than asked where descriptors, processes or threads run
// short; an input whose programs cannot be started for want of them waits
// for the others and starts again.
// Candidates run beside the programs on every input up to their maxN, each
// held to the programs' best sum once they agree. progress, when given, is
// called from the calling thread now and then and once at the end.
Outcome checkInputs(const ProgramPaths& paths, const std::vector<Candidate>& candidates, const Schedule& schedule,
                    const std::function<void(const Progress&)>& progress = {});
// What runs the inputs for the command: checkInputs, or a stand-in that runs
// nothing.
using InputChecker = Outcome (*)(const ProgramPaths& paths, const std::vector<Candidate>& candidates,
                                 const Schedule& schedule, const std::function<void(const Progress&)>& progress);

// Half the physical memory, the default budget.
unsigned long long defaultMemoryBudget();
