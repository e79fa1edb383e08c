// Small misbehaving programs for the runner's and korvel-crosscheck's
// tests, written as files into a scratch directory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A fresh directory under the build tree's scratch folder, removed with
// everything in it by removeScratch.
std::string makeScratch(const std::string& scratchRoot);
void removeScratch(const std::string& dir);

// Writes text to dir/name with the given mode and returns the path.
std::string writeFixture(const std::string& dir, const std::string& name, const std::string& text,
                         unsigned mode = 0755);

// The last line korvel-crosscheck prints when every input of the seeded
// draw agreed.
std::string agreedLine(std::uint64_t seed, std::uint64_t count, int maxN);

// Whether the process pid has ended: gone, or a zombie nobody has reaped.
// Only for a process this one has not reaped, whose pid nothing else can
// have: once a process is reaped, its pid is given out again when the pids
// wrap (at 32768 on many machines, which a test suite's threads go through
// in seconds), and pid alone then names another process.
bool processGone(int pid);
// Waits up to about five seconds for processGone(pid).
bool waitUntilGone(int pid);

// A process told apart from every other: its pid and its start time in
// clock ticks since boot, which no later process with that pid shares.
struct ProcessId {
    int pid = 0;
    unsigned long long start = 0;
};
// The process that now has that pid; start is 0 when none has.
ProcessId processNow(int pid);
// A shell command that appends "PID START" of the process whose pid the
// shell word names ($$ the shell itself, $! its last background job) to
// file, for a fixture to note what it started while that runs.
std::string noteProcess(const std::string& file, const std::string& pid = "$$");
// What noteProcess appended to file, in order.
std::vector<ProcessId> notedProcesses(const std::string& file);
// Whether that process has ended: no process has its pid, another one has
// it, or it is a zombie nobody has reaped.
bool processGone(const ProcessId& process);
// Waits up to about five seconds for processGone(process).
bool waitUntilGone(const ProcessId& process);
