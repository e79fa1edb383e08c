// The KORVEL_ variables the sweeping programs read, KORVEL_THREADS and
// KORVEL_SWEEP_KERNEL, parsed in one place. An unset variable and an empty
// one mean the same (shells make it easy to clear a variable that way). A
// bad value is refused with one line on standard error that names the
// program and the variable and shows the value as printable bytes only, cut
// after 40, so that no value can spread the diagnostic over lines.
#pragma once

#include "core/variable_defaults.h"

// Reads KORVEL_THREADS: unset, empty or "1" gives 1, a positive decimal
// integer that many, "all" the CPUs this process may use (countUsableCpus:
// its affinity mask, lowered to a cgroup CPU quota). Any other
// value writes the diagnostic and returns false.
bool readThreadCount(const char* program, int& count);

// Applies KORVEL_SWEEP_KERNEL: unset, empty or "auto" keeps the start-up
// choice, a kernel's name selects that kernel. An unknown name or a kernel
// that cannot run here writes the diagnostic and returns false.
bool applySweepKernelChoice(const char* program);

// Both, in that order, stopping at the first refusal; count receives the
// thread count.
bool readSweepEnvironment(const char* program, int& count);

// Writes to standard output the kernels KORVEL_SWEEP_KERNEL may select in
// this build on this CPU, one name a line, in the order of allSweepKernels:
// the programs' --list-kernels. A failed write is left to finishOutput.
void writeSupportedKernels();
