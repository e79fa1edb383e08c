// The four korvel programs, what each serves, the candidates held to them,
// and running them all on one input.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "colsplit/limits.h"
#include "crosscheck/inputs.h"
#include "crosscheck/process.h"
#include "fulltable/limits.h"
#include "rowsplit/limits.h"
#include "walk/limits.h"

// The programs in a fixed order; arrays of four below are indexed by these.
enum ProgramIndex { COLSPLIT = 0, ROWSPLIT = 1, DUMMY = 2, SLOW = 3, PROGRAM_COUNT = 4 };

inline constexpr std::array<const char*, PROGRAM_COUNT> programNames = {"korvel-colsplit", "korvel-rowsplit",
                                                                        "korvel-dummy", "korvel-slow"};
// Largest N each program serves. korvel-slow answers a larger N with nothing
// and exit status 0; the others refuse it.
inline constexpr std::array<int, PROGRAM_COUNT> programCapacity = {COLSPLIT_MAX_N, ROWSPLIT_MAX_N, DUMMY_MAX_N,
                                                                   WALK_MAX_N};

static_assert(MAX_DRAWN_N <= ROWSPLIT_MAX_N && MAX_DRAWN_N <= DUMMY_MAX_N && MAX_DRAWN_N <= COLSPLIT_MAX_N,
              "every N that --max-n admits must be served by three programs");
static_assert(LARGEST_DRAWN_N <= COLSPLIT_MAX_N, "every large N drawn must be served by korvel-colsplit");

using ProgramPaths = std::array<std::string, PROGRAM_COUNT>;

// A program of someone's own, held to the task and to the family's best sum
// but to no tie rule: any best path will do.
struct Candidate {
    std::string path; // or the command line, when command is set
    int maxN;         // inputs above this N are not given to it
    // A command line run by /bin/sh -c, as the user's own shell would.
    bool command = false;
};
inline constexpr int MAX_CANDIDATES = 8;
// Above the other three's capacities korvel-colsplit alone gives the best
// sum, which is all a candidate is held to.
inline constexpr int MAX_CANDIDATE_N = COLSPLIT_MAX_N;

bool givenTo(const Candidate& candidate, int n);
// "candidate K (PATH)", K counted from 1 in the order given.
std::string candidateName(std::size_t k, const Candidate& candidate);

// The one wording for a program or a candidate that cannot be run, whatever
// refused it (not there, not executable, no #! line, exec refused): "cannot
// run WHO as PATH: REASON (WHAT TO DO)", error being errno.
std::string cannotRunProgram(int program, const std::string& path, int error);
std::string cannotRunCandidate(std::size_t k, const Candidate& candidate, int error);

// The runs on one input: the four programs, then korvel-colsplit and
// korvel-rowsplit once more with the KORVEL_ variables removed, where they
// are checked against themselves (see checkedAgainstItself).
enum { COLSPLIT_UNSET = PROGRAM_COUNT, ROWSPLIT_UNSET = PROGRAM_COUNT + 1, RUN_COUNT = PROGRAM_COUNT + 2 };
using ProgramRuns = std::array<ProgramRun, RUN_COUNT>;

// The program a run index stands for.
int programOfRun(int run);

// The KORVEL_ variables that change what korvel-colsplit and
// korvel-rowsplit do, as NAME=VALUE: KORVEL_THREADS other than empty or 1,
// KORVEL_SWEEP_KERNEL other than empty or auto. The programs inherit them.
std::vector<std::string> korvelVariablesInForce();
// Every KORVEL_ variable set, as NAME=VALUE, for the reproducing lines.
std::vector<std::string> korvelVariablesSet();

// With variables in force, korvel-colsplit and korvel-rowsplit run a second
// time without them on an N that their reference (korvel-dummy,
// korvel-slow) does not serve, and must print the same bytes: the variables
// change nothing. Returns the extra run's index, or -1 for none.
int unsetRunFor(int program, int n, const std::vector<std::string>& variables);

bool serves(int program, int n);

// The name without "korvel-", as in the --colsplit ... options.
std::string shortName(int program);

// How long one input may take by default: generous for the slowest program
// at its largest N on a loaded machine.
double defaultTimeout(int n);

// Standard output beyond this ends a run: no answer for n is longer.
std::size_t outputLimitFor(int n);
// Standard error beyond this ends a run; a sanitizer's report fits.
inline constexpr std::size_t ERROR_LIMIT = 1 << 20;

// Bytes of memory the four programs may take together on n, korvel-dummy's
// table and a margin for the rest.
unsigned long long memoryNeed(int n);

// The four programs on one task, and the extra runs that unsetRunFor names,
// side by side, each stopped after timeoutSeconds or when it writes more
// than any answer for task.n. Runs not made stay default ProgramRuns.
ProgramRuns runPrograms(const ProgramPaths& paths, const Task& task, double timeoutSeconds,
                        const std::vector<std::string>& variables = {});
// The same with the candidates side by side with the programs, under the
// same bounds; candidateRuns[k] receives candidate k's run, which stays a
// default ProgramRun where the task is not given to it.
ProgramRuns runPrograms(const ProgramPaths& paths, const std::vector<Candidate>& candidates, const Task& task,
                        double timeoutSeconds, const std::vector<std::string>& variables,
                        std::vector<ProgramRun>& candidateRuns);
