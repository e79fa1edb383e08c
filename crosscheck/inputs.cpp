#include "crosscheck/inputs.h"

#include <algorithm>
#include <climits>
#include <iterator>

namespace {

// The values the draws pick from, shared by the draws and their description.
constexpr int nSmallSide = 8;    // r < 10 of 100
constexpr int nCommonSide = 200; // r < 97 of 100
constexpr int fixedB[] = {0, 1, -1, INT_MIN, INT_MAX};
constexpr int bNearZero = 1000; // r = 5..7 of 16: -1000 .. 1000
constexpr int fixedP[] = {1, -1, 2, -2, 3, 4, 5, 7, INT_MIN, INT_MAX};
constexpr int pSmallSpan = 30;  // r = 10 and 11 of 16
constexpr int pMediumSpans = 8; // r = 12 and 13 of 16: spans 32, 64, .. 4096 of either sign

// The standard distributions are implementation-defined, so they would give
// other inputs elsewhere; below(m) is the next raw output mod m.
std::uint64_t below(std::mt19937_64& gen, std::uint64_t m)
{
    return gen() % m;
}

int top32(std::mt19937_64& gen)
{
    return static_cast<int>(static_cast<std::uint32_t>(gen() >> 32));
}

int drawN(std::mt19937_64& gen, int maxN, bool large)
{
    if (large) {
        const std::uint64_t q = below(gen, LARGE_SHARE);
        if (q == 0) {
            return LARGE_FROM + static_cast<int>(below(gen, MAX_DRAWN_N - LARGE_FROM + 1));
        }
        if (q == 1) {
            return MAX_DRAWN_N + 1 + static_cast<int>(below(gen, LARGEST_DRAWN_N - MAX_DRAWN_N));
        }
    }
    const std::uint64_t r = below(gen, 100);
    if (r < 10) {
        return 1 + static_cast<int>(below(gen, static_cast<std::uint64_t>(std::min(nSmallSide, maxN))));
    }
    if (r < 97 || maxN <= nCommonSide) {
        return 1 + static_cast<int>(below(gen, static_cast<std::uint64_t>(std::min(nCommonSide, maxN))));
    }
    // The slow program's time grows with the cube of N, so the large sides
    // lean towards the small end.
    const std::uint64_t span = 1 + below(gen, static_cast<std::uint64_t>(maxN - nCommonSide));
    return nCommonSide + 1 + static_cast<int>(below(gen, span));
}

int drawB(std::mt19937_64& gen)
{
    const std::uint64_t r = below(gen, 16);
    if (r < std::size(fixedB)) {
        return fixedB[r];
    }
    if (r < 8) {
        return static_cast<int>(below(gen, 2 * bNearZero + 1)) - bNearZero;
    }
    return top32(gen);
}

int drawP(std::mt19937_64& gen)
{
    // Small moduli make ties everywhere, which is where the tie rules of the
    // programs differ.
    const std::uint64_t r = below(gen, 16);
    if (r < std::size(fixedP)) {
        return fixedP[r];
    }
    if (r == 10) {
        return 2 + static_cast<int>(below(gen, pSmallSpan));
    }
    if (r == 11) {
        return -2 - static_cast<int>(below(gen, pSmallSpan));
    }
    // Moduli up to a few thousand: a cell's XOR is a multiple of one of them
    // often enough for a remainder that is off by one quotient step to show.
    // The smaller ones have the more multiples, so every span is as likely.
    if (r == 12 || r == 13) {
        const int span = 32 << below(gen, pMediumSpans);
        const int v = static_cast<int>(below(gen, 2 * static_cast<std::uint64_t>(span)));
        return v < span ? v + 1 : span - 1 - v;
    }
    const int p = top32(gen);
    return p == 0 ? 1 : p;
}

template <std::size_t K>
std::string listOf(const int (&values)[K], std::size_t from, std::size_t to)
{
    std::string s;
    for (std::size_t k = from; k < to; ++k) {
        s += (k > from ? ", " : "") + std::to_string(values[k]);
    }
    return s;
}

} // namespace

Task drawTask(std::mt19937_64& gen, int maxN, bool large)
{
    Task t{};
    t.n = drawN(gen, maxN, large);
    t.b = drawB(gen);
    t.p = drawP(gen);
    return t;
}

std::vector<Task> generateTasks(std::uint64_t seed, std::uint64_t count, int maxN, bool large)
{
    std::mt19937_64 gen(seed);
    std::vector<Task> tasks;
    for (std::uint64_t k = 0; k < count; ++k) {
        tasks.push_back(drawTask(gen, maxN, large));
    }
    return tasks;
}

std::string inputDistribution()
{
    const std::string small = std::to_string(nSmallSide), common = std::to_string(nCommonSide);
    const std::size_t nb = std::size(fixedB);
    const std::string large = std::to_string(LARGE_FROM), share = std::to_string(LARGE_SHARE);
    // No line is longer than 73 columns, so that the manual page, which
    // keeps these lines as they are, fits them in 80 beside its indent.
    return "Inputs: every draw takes the next 64-bit output g of a\n"
           "std::mt19937_64 seeded with S, and below(m) = g mod m. Per input N,\n"
           "then B, then P:\n"
           "  N: with a KORVEL_ variable in force (see Environment), first\n"
           "     q = below(" +
           share +
           ");\n"
           "     q = 0: N = " +
           large + " + below(" + std::to_string(MAX_DRAWN_N - LARGE_FROM + 1) +
           "), q = 1: N = " + std::to_string(MAX_DRAWN_N + 1) + " + below(" +
           std::to_string(LARGEST_DRAWN_N - MAX_DRAWN_N) +
           "),\n"
           "     whatever M. Otherwise, and always without such a variable,\n"
           "     r = below(100);\n"
           "     r < 10: 1 + below(min(" +
           small + ", M)); r < 97: 1 + below(min(" + common +
           ", M));\n"
           "     otherwise " +
           std::to_string(nCommonSide + 1) + " + below(1 + below(M - " + common + "))\n     (1 + below(min(" + common +
           ", M)) when M <= " + common +
           ")\n"
           "  B: r = below(16); r = 0.." +
           std::to_string(nb - 1) + ": " + listOf(fixedB, 0, nb) +
           ";\n"
           "     r = " +
           std::to_string(nb) + "..7: below(" + std::to_string(2 * bNearZero + 1) + ") - " + std::to_string(bNearZero) +
           ";\n     otherwise the top 32 bits of g as a signed 32-bit integer\n"
           "  P: r = below(16); r = 0..7: " +
           listOf(fixedP, 0, 8) +
           ";\n"
           "     r = 8, 9: " +
           listOf(fixedP, 8, 10) + ";\n     r = 10: 2 + below(" + std::to_string(pSmallSpan) +
           "); r = 11: -2 - below(" + std::to_string(pSmallSpan) +
           ");\n"
           "     r = 12, 13: m = 32 * 2^below(" +
           std::to_string(pMediumSpans) +
           "), v = below(2m);\n     v + 1 for v < m, otherwise m - 1 - v;\n"
           "     otherwise the top 32 bits of g as a signed 32-bit integer, 1 in\n"
           "     place of 0\n";
}

std::string taskInput(const Task& task)
{
    return std::to_string(task.n) + " " + std::to_string(task.b) + " " + std::to_string(task.p) + "\n";
}
