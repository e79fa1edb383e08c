// Runs the four korvel programs on the same inputs and checks that they
// agree: every program that serves N prints a valid path whose weights add
// up to its sum line, all sums are equal, and the two pairs that break ties
// alike (korvel-colsplit and korvel-dummy, korvel-rowsplit and korvel-slow)
// print the same bytes.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <random>
#include <string>
#include <vector>

#include "core/task.h"

// The programs in a fixed order; arrays of four below are indexed by these.
enum ProgramIndex { COLSPLIT = 0, ROWSPLIT = 1, DUMMY = 2, SLOW = 3, PROGRAM_COUNT = 4 };

inline constexpr std::array<const char*, PROGRAM_COUNT> programNames = {"korvel-colsplit", "korvel-rowsplit",
                                                                        "korvel-dummy", "korvel-slow"};
// Largest N each program serves. korvel-slow answers a larger N with nothing
// and exit status 0; the others refuse it.
inline constexpr std::array<int, PROGRAM_COUNT> programCapacity = {65534, 10000, 10001, 1000};

// The generator never draws an N above this, so three programs always take
// part and korvel-slow is either served or checked for its silence.
inline constexpr int MAX_DRAWN_N = 10000;

struct Task {
    int n;
    int b;
    int p;
};

struct RunResult {
    std::string out;
    std::string err;
    bool exited = false;  // ended through exit or a return from main
    int status = -1;      // exit status when exited
    int signal = 0;       // terminating signal otherwise
};

using ProgramPaths = std::array<std::string, PROGRAM_COUNT>;
using ProgramRuns = std::array<RunResult, PROGRAM_COUNT>;

// Draws count inputs from a std::mt19937_64 seeded with seed. Every draw
// takes the next raw 64-bit output g and below(m) is g mod m, so the same
// seed gives the same inputs on every machine:
//   N: r = below(100); r < 10: 1 + below(min(8, maxN));
//      r < 97: 1 + below(min(200, maxN));
//      otherwise 201 + below(1 + below(maxN - 200)), or 1 + below(min(200, maxN))
//      when maxN <= 200.
//   B: r = below(16); r = 0..4: 0, 1, -1, INT_MIN, INT_MAX;
//      r = 5..7: below(2001) - 1000;
//      otherwise the top 32 bits of g as a two's-complement 32-bit integer.
//   P: r = below(16); r = 0..7: 1, -1, 2, -2, 3, 4, 5, 7;
//      r = 8, 9: INT_MIN, INT_MAX; r = 10: 2 + below(30); r = 11: -2 - below(30);
//      otherwise the top 32 bits of g as a 32-bit integer, 1 in place of 0.
// maxN must lie in 1 .. MAX_DRAWN_N.
std::vector<Task> generateTasks(std::uint64_t seed, std::uint64_t count, int maxN);

// The next input of that sequence from gen; generateTasks(seed, count, maxN)
// is count such draws from std::mt19937_64(seed). The command draws one input
// at a time, so a long run holds no list of its inputs.
Task drawTask(std::mt19937_64& gen, int maxN);

// The standard input for a task: "N B P\n".
std::string taskInput(const Task& task);

// Starts every command (argument vectors, the program path first) at once
// with the same standard input, collects what each wrote and how each
// ended. Throws std::runtime_error when a pipe or a process cannot be made.
std::vector<RunResult> runCommands(const std::vector<std::vector<std::string>>& commands, const std::string& input);

// The four programs on one task, run side by side.
ProgramRuns runPrograms(const ProgramPaths& paths, const Task& task);

// Parses an answer strictly (decimal numbers without sign or leading zeros,
// single blanks, one newline ending every line) and checks that it is a path
// of 2N-1 cells from (1, 1) to (N, N) by single down or right steps whose
// weights add up to the sum line. Returns an empty string when it is,
// otherwise what is wrong.
std::string checkOutput(const std::string& output, const Task& task, PathSum* sum = nullptr);

// Empty when a and b are equal, otherwise the first line where they differ
// and both versions of it.
std::string firstDifference(const std::string& a, const std::string& b);

// Empty when the four runs agree on the task, otherwise a one-line account
// of the first fault found.
std::string findDisagreement(const Task& task, const ProgramRuns& runs);

// A report for a disagreement: ready-to-paste command lines that reproduce
// it and what each program printed, long outputs cut down to their ends.
std::string describeRuns(const Task& task, const ProgramPaths& paths, const ProgramRuns& runs);

// The whole korvel-crosscheck command. args excludes the program name;
// selfDirectory is where the programs are looked for when neither --bin nor
// a per-program path is given. Returns the exit status: 0 all agreed, 1 a
// disagreement, 2 bad arguments or a program that cannot be run.
int crosscheckMain(const std::vector<std::string>& args, const std::string& selfDirectory, std::ostream& out,
                   std::ostream& err);

// The directory of the running executable, from /proc/self/exe; empty when it
// cannot be read.
std::string ownDirectory();
