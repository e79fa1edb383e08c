// The KORVEL_ variables the sweeping programs read, KORVEL_THREADS here and
// KORVEL_SWEEP_KERNEL with the sweep (sweep/kernel_choice.h), and the two
// read as the programs read them. A bad value is refused with one line on
// standard error (core/variable_value.h).
#pragma once

// Reads KORVEL_THREADS: unset, empty or "1" gives 1, a positive decimal
// integer that many, "all" the CPUs this process may use (countUsableCpus:
// its affinity mask, lowered to a cgroup CPU quota). Any other
// value writes the diagnostic and returns false.
bool readThreadCount(const char* program, int& count);

// KORVEL_THREADS, then KORVEL_SWEEP_KERNEL (applySweepKernelChoice),
// stopping at the first refusal; count receives the thread count.
bool readSweepEnvironment(const char* program, int& count);
