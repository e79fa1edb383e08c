// Expectations shared by the end-to-end tests of the four programs.
#pragma once

#include <span>
#include <string>

struct Example {
    const char* input;
    const char* output;
};

// Every input is answered with exactly these bytes, exit status 0 and
// nothing on standard error.
void expectAnswers(const std::string& program, std::span<const Example> examples);

// A valid answer (a path of 2N-1 cells whose weights add up to the sum
// line) with exit status 0 and nothing on standard error; with
// compareWithReference, also the best sum of a rolling-row recurrence.
void expectValidAnswer(const std::string& program, int n, int b, int p, bool compareWithReference);

enum TieRule {
    highestPath, // the cell on every anti-diagonal as high as possible
    lowestPath,  // as low as possible
};

// On small grids with ties, the program prints exactly the brute force's
// best sum and the best path the rule picks.
void expectBruteForcePaths(const std::string& program, TieRule rule);
