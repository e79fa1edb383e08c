// KORVEL_SWEEP_KERNEL and --list-kernels: the sweep kernel a program runs,
// chosen at start-up among those this build and this CPU support. A bad
// value is refused with the line every KORVEL_ variable is refused with
// (core/variable_value.h).
#pragma once

// Applies KORVEL_SWEEP_KERNEL: unset, empty or "auto" keeps the start-up
// choice, a kernel's name selects that kernel. An unknown name or a kernel
// that cannot run here writes the diagnostic and returns false.
bool applySweepKernelChoice(const char* program);

// Writes to standard output the kernels KORVEL_SWEEP_KERNEL may select in
// this build on this CPU, one name a line, in the order of allSweepKernels:
// the programs' --list-kernels. A failed write is left to finishOutput.
void writeSupportedKernels();
