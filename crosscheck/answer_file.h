// The files of --check: an input "N B P" and one answer to it.
#pragma once

#include <string>

#include "crosscheck/answer.h"
#include "crosscheck/inputs.h"

// "-" stands for standard input, as INPUT or ANSWER; a file of that name is
// ./-. The name a message gives a path: "standard input" for "-".
std::string fileName(const std::string& path);

// Both read a file of any kind, a FIFO or a pipe such as a shell's <(...)
// among them, and give up once timeoutSeconds have passed, counted from the
// open: a writer that never comes, never writes or never closes cannot hold
// the caller.

// Reads an input as the programs read it: the first three integers N B P,
// each optionally signed, after any white space, whatever follows the
// third; a number outside the signed 32-bit range is none. N must be in
// 1..maxN and P not 0. Returns an empty string, or why the file cannot be
// read or is no such input.
std::string readTaskFile(const std::string& path, int maxN, double timeoutSeconds, Task& task);

// Feeds the file to reader up to its end or the reader's first fault, a
// block at a time, and finishes the answer when the end was reached.
// Returns an empty string, or why the file cannot be read to its end.
std::string streamAnswerFile(const std::string& path, double timeoutSeconds, AnswerReader& reader);
