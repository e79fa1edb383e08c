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
