// Expectations shared by the end-to-end tests of the four programs.
#pragma once

#include <initializer_list>
#include <span>
#include <string>

struct Example {
    const char* input;
    const char* output;
};

// Every input is answered with exactly these bytes, exit status 0 and
// nothing on standard error.
void expectAnswers(const std::string& program, std::span<const Example> examples);

struct BadInput {
    const char* input;
    const char* diagnostic;  // a piece the diagnostic must contain
};

// Every input is refused: exit status 1, nothing on standard output, and one
// diagnostic line that starts with "<name>: " and contains the piece.
void expectRefusals(const std::string& program, const std::string& name, std::span<const BadInput> cases);

// With standard output on a full device every input ends with exit status 1
// and the write-failure diagnostic.
void expectFailedWriteReported(const std::string& program, const std::string& name,
                               std::initializer_list<const char*> inputs);

// A valid answer (a path of 2N-1 cells whose weights add up to the sum
// line) with exit status 0 and nothing on standard error; with
// compareWithReference, also the best sum of a rolling-row recurrence.
void expectValidAnswer(const std::string& program, int n, int b, int p, bool compareWithReference);

enum TieRule {
    highestPath,  // the cell on every anti-diagonal as high as possible
    lowestPath,   // as low as possible
};

// On small grids with ties, the program prints exactly the brute force's
// best sum and the best path the rule picks.
void expectBruteForcePaths(const std::string& program, TieRule rule);
