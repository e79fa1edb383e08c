// Small misbehaving programs for the runner's and korvel-crosscheck's
// tests, written as files into a scratch directory.
#pragma once

#include <cstdint>
#include <string>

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
bool processGone(int pid);
// Waits up to about five seconds for processGone(pid).
bool waitUntilGone(int pid);
