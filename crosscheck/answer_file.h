// The files of --check: an input "N B P" and one answer to it.
#pragma once

#include <string>

#include "crosscheck/answer.h"
#include "crosscheck/inputs.h"

// "-" stands for standard input, as INPUT or ANSWER; a file of that name is
// ./-. The name a message gives a path: "standard input" for "-".
std::string fileName(const std::string& path);

// Reads an input as the programs take it: three integers N B P, each
// optionally signed, in any white space, and nothing else. N must be in
// 1..maxN and P not 0. Returns an empty string, or why the file cannot be
// read or is no such input.
std::string readTaskFile(const std::string& path, int maxN, Task& task);

// Feeds the file to reader up to its end or the reader's first fault, a
// block at a time, and finishes the answer when the end was reached.
// Returns an empty string, or why the file cannot be read.
std::string streamAnswerFile(const std::string& path, AnswerReader& reader);
