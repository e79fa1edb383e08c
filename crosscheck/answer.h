// The answer a korvel program prints for a task: a strict parser and
// validator, and the longest answer any N can have.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/task.h"

// Parses an answer strictly (decimal numbers without sign or leading zeros,
// single blanks, one newline ending every line) and checks that it is a path
// of 2N-1 cells from (1, 1) to (N, N) by single down or right steps whose
// weights add up to the sum line. Returns an empty string when it is,
// otherwise what is wrong; sum and path receive the answer when it is valid.
std::string checkAnswer(const std::string& output, int n, int b, int p, PathSum* sum = nullptr,
                        std::vector<Cell>* path = nullptr);

// The most bytes a valid answer for n can take: a sum line of up to 20
// digits, then 2n-1 lines of two numbers up to n. n must be positive.
std::size_t longestAnswer(int n);

// The lines of a text, without their newlines; a last line without one
// counts too.
std::vector<std::string> splitLines(const std::string& text);
