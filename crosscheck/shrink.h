// Looking for a smaller input that shows the same fault as the one found,
// as property-based testing tools shrink a failing case before they report
// it: an answer of 17 lines is read where one of 248 is not.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "crosscheck/programs.h"

// The default bound of a shrink: whichever ends first.
inline constexpr int SHRINK_RUNS = 200;
inline constexpr double SHRINK_SECONDS = 30;

struct ShrinkBound {
    int runs = SHRINK_RUNS;
    double seconds = SHRINK_SECONDS;
};

// The fault on one input: the programs' and the candidates' runs and the
// one-line account of the first fault, as checkInputs finds it.
struct Finding {
    Task task{};
    ProgramRuns runs;
    std::vector<ProgramRun> candidateRuns;
    std::string fault;
};

struct Shrunk {
    Finding smallest;     // the found one itself when nothing smaller shows the fault
    int runs = 0;         // inputs run while shrinking
    bool bounded = false; // the bound ended the shrink before every step was tried
};

// What makes two faults the same kind: the same candidate breaking the same
// rule, the same one of the four at fault, or the same pair of them
// differing. Faults of another kind on a smaller input are another story.
std::string faultKind(const std::string& fault, const std::vector<Candidate>& candidates);

// Whether a is a smaller input than b: N first, then |P|, then |B|, a
// positive value before the negative one of the same size.
bool smallerTask(const Task& a, const Task& b);

// Greedy shrinking of found: the smallest N that still shows a fault of the
// same kind (a bisection, then single steps down), then P and B toward
// the smallest values that still show it (1, 2 and small values of either
// sign for P, 0 and 1 for B, then halves), again and again until no step
// makes the input smaller or the bound ends it. Each input runs as
// checkInputs runs one, one after the other, so the result depends on the
// found input alone, not on jobs; only the bound's seconds depend on the
// machine. timeoutSeconds is each input's, 0 for defaultTimeout(N); an
// input whose runs the bound's time cut short is not taken. progress, when
// given, is called after every run with the shrink so far.
Shrunk shrinkFinding(const ProgramPaths& paths, const std::vector<Candidate>& candidates, const Finding& found,
                     double timeoutSeconds, const std::vector<std::string>& variables, const ShrinkBound& bound = {},
                     const std::function<void(const Shrunk&)>& progress = {});
