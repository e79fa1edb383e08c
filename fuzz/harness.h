// What the fuzz targets share: the bytes a target reads standard input
// from, the standard output and error of the code under test caught in
// memory, and a finding reported the way every target reports one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Makes standard input, descriptor 0 and the stdio and iostream readers on
// it, read exactly these bytes from their first one: descriptor 0 is a
// memory file that is rewritten each time, and the readers forget what they
// had buffered, their end of file and their failures.
void feedStandardInput(const std::uint8_t* data, std::size_t size);

// Where standard input's stdio reader stands: the bytes it has consumed.
long standardInputPosition();

// Descriptor 1 or 2 sent to a memory file from here until takeCaught, which
// puts the descriptor back and returns what was written to it. Kept as
// short as the call it catches: a report of the fuzzer's own, written
// meanwhile, would land in the memory file.
void catchDescriptor(int fd);
std::string takeCaught(int fd);

// Reports a finding on standard error, with the input as printable text,
// and aborts, which libFuzzer records as a crash with the input saved.
[[noreturn]] void finding(const std::string& what, const std::uint8_t* data, std::size_t size);

// Text as a C string literal would show it, for the reports.
std::string quoted(const std::string& text);
