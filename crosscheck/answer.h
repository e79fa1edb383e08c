// The answer a korvel program prints for a task: a strict parser and
// validator, fed the whole answer or piece by piece, and the longest answer
// any N can have.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/task.h"

// What an answer does wrong first, in reading order.
enum class AnswerBreak {
    NONE,
    NO_SUM_LINE,    // line 1 is not one number
    MALFORMED_LINE, // a cell line is not two numbers
    TOO_MANY_CELLS, // a line after the 2N-1 cells
    OUTSIDE_GRID,
    WRONG_START,   // the first cell is not (1, 1)
    NOT_A_STEP,    // a cell that is not one step down or right of the one before
    TOO_FEW_CELLS, // fewer than 2N-1 cells
    WEIGHTS,       // the weights do not add up to the sum line
    BELOW_BEST,    // a valid path, but a sum below the best
    ABOVE_BEST,    // a valid path whose sum beats the best one known
};

// The rules an answer is held to, in words; several breaks share one rule.
// "wrong sum line", "malformed cell line", "not a path", "weights do not add
// up", "sum below the best", "sum above the best".
const char* ruleBroken(AnswerBreak what);

struct AnswerFault {
    AnswerBreak what = AnswerBreak::NONE;
    std::int64_t line = 0; // where it broke, 1-based; 1 for the sums
    std::string detail;    // what is wrong there, without the rule or the line
};

// "line L: RULE: DETAIL".
std::string describeFault(const AnswerFault& fault);

// An answer read piece by piece: nothing of it is kept but the line being
// read, and that only up to the length of the longest line a valid answer
// has, so an answer of any size is checked in constant memory. Feeding stops
// mattering at the first fault.
struct AnswerReader {
    int n = 0;
    int b = 0;
    int p = 0;
    std::vector<Cell>* path = nullptr; // receives the cells read, when set
    // The four programs end every line with a newline; a program of one's
    // own may leave it off the last line, as contest checkers allow.
    bool finalNewlineOptional = false;

    AnswerFault fault;
    std::int64_t lines = 0; // lines taken so far, the one in pending not among them
    std::string pending;    // the line being read, without its newline
    bool overlong = false;  // pending was cut: the line is longer than any valid one
    std::int64_t cells = 0;
    Cell last{};
    PathSum sum = 0;
    PathSum total = 0; // the weights of the cells read so far
};

AnswerReader startAnswer(int n, int b, int p);
void feedAnswer(AnswerReader& reader, const char* data, std::size_t size);
// Takes a last line without a newline and checks the path's length and its
// sum; afterwards reader.fault is the first fault, or what is NONE.
void finishAnswer(AnswerReader& reader);
// A whole answer at once: started, fed and finished; path as the reader's.
AnswerReader readAnswer(const std::string& output, int n, int b, int p, std::vector<Cell>* path = nullptr,
                        bool finalNewlineOptional = false);
// A finished answer without a fault must have the best sum, too.
void holdToBest(AnswerReader& reader, PathSum best);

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
