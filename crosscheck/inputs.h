// The seeded random inputs korvel-crosscheck runs the programs on.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

struct Task {
    int n;
    int b;
    int p;
};

// The generator never draws an N above this, so three programs always take
// part and korvel-slow is either served or checked for its silence.
inline constexpr int MAX_DRAWN_N = 10000;

// With large, one input in LARGE_SHARE has N in LARGE_FROM .. MAX_DRAWN_N
// and one more N in MAX_DRAWN_N + 1 .. LARGEST_DRAWN_N, whatever maxN: grids
// on which korvel-colsplit and korvel-rowsplit share their sweeps among
// threads, the second kind beyond every program but korvel-colsplit.
inline constexpr int LARGE_FROM = 4096;
inline constexpr int LARGE_SHARE = 8;
inline constexpr int LARGEST_DRAWN_N = 65534;

// The next input from gen, N up to maxN (1 .. MAX_DRAWN_N) or, with large,
// a large N now and then. Every draw takes the next raw 64-bit output of
// gen and reduces it by hand, so a seed gives the same inputs on every
// machine; inputDistribution() says exactly how.
Task drawTask(std::mt19937_64& gen, int maxN, bool large = false);

// count draws from std::mt19937_64(seed).
std::vector<Task> generateTasks(std::uint64_t seed, std::uint64_t count, int maxN, bool large = false);

// The distribution drawTask follows, in words, for --help; M is maxN.
std::string inputDistribution();

// The standard input for a task: "N B P\n".
std::string taskInput(const Task& task);
