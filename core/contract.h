// What every korvel program does at its edges: reading the three task
// parameters, refusing values the solvers cannot serve, and making sure the
// answer really left the process.
#pragma once

#include <cstdio>
#include <ostream>

// Reads three integers the way "%d %d %d" does (leading white space, an
// optional sign, decimal digits, the first non-digit left unread), except
// that a number outside the signed 32-bit range fails the read instead of
// being undefined. Returns true when all three were converted; nothing
// after the third integer is consumed.
bool scanTriple(std::FILE* in, int& first, int& second, int& third);

// Writes the diagnostic for a failed read: the failed test and the function
// it stands in, as an assertion would name them.
void reportBadRead(const char* program, const char* test, const char* function);

// How a program reads its parameters into N, B and P: korvel-colsplit as
// "%d %d %d" does, the others by stream extraction from std::cin. The stream
// reader lives apart (contract_streams.cpp), so that a program that never
// touches the standard streams does not carry them.
using TaskReader = bool (*)();
bool scanfReader();
bool streamReader();

// Reads N, B and P from standard input. On failure writes one diagnostic
// line and returns false: with the system's reason when standard input could
// not be read at all (a directory, a closed descriptor), otherwise naming
// the failed test of the reader as an assertion in int main() would.
bool readTask(const char* program, TaskReader reader);

// Checks the process-wide N and P against what a solver serves: N in
// 1 .. maxN and a nonzero P. On refusal writes a one-line diagnostic that
// names the value and the admitted range, and returns false.
bool admitTask(const char* program, int maxN);

// Flushes a finished line. The first flush of the process that fails keeps
// its errno, so that finishOutput can still give the reason after later
// calls have overwritten errno. Used as a manipulator: out << '\n' << flushLine.
std::ostream& flushLine(std::ostream& out);

// Writes n bytes to standard output through its buffer, keeping the errno
// of the first write that fails as flushLine does.
void writeOut(const char* data, std::size_t n);
// Keeps errno as the reason for finishOutput, unless an earlier failed
// write already gave one.
void recordWriteFailure();

// Pushes out whatever standard output still buffers and returns the exit
// status: 0 when every byte was written, otherwise 1 after a diagnostic.
// The reason given is the first failure flushLine recorded, else the
// errno of this last flush.
// std::cout stays synchronised with stdio in every program, so a failed
// write through the stream also sets the error indicator checked here.
int finishOutput(const char* program);
