/*
 * Turns KORVEL_SWEEP_KERNEL into a selected sweep kernel or a refusal listing names, and prints
 * the supported kernels. The printout and the refusal of an unsupported kernel filter
 * allSweepKernels the same way, so they name the same kernels in the same order.
 */
#include "sweep/kernel_choice.h"

#include <cstdio>
#include <string>

#include "core/variable_defaults.h"
#include "core/variable_value.h"
#include "sweep/strip_sweep.h"

namespace {

// "auto, a, b or c" when all is true, "auto, a, b" of the supported ones
// otherwise.
std::string kernelNames(bool all)
{
    std::string names = "auto";
    int left = 0;
    for (SweepKernel kernel : allSweepKernels) {
        left += all || sweepKernelSupported(kernel) ? 1 : 0;
    }
    for (SweepKernel kernel : allSweepKernels) {
        if (all || sweepKernelSupported(kernel)) {
            // With all true and three kernels, left drops from 3 to 0 at the third name, which
            // gets " or "; with all false, && skips the decrement and every separator is a comma.
            names += all && --left == 0 ? " or " : ", ";
            names += sweepKernelName(kernel);
        }
    }
    return names;
}

} // namespace

bool applySweepKernelChoice(const char* program)
{
    const char* const name = variableValue("KORVEL_SWEEP_KERNEL");
    if (sweepKernelIsDefault(name)) {
        return true;
    }
    SweepKernel kernel = plainKernel;
    if (!parseSweepKernelName(name, kernel)) {
        return refuseValue(program, "KORVEL_SWEEP_KERNEL", name, "is not a sweep kernel; use " + kernelNames(true));
    }
    // A known name can still fail here, so this refusal lists only supported kernels.
    if (!selectSweepKernel(kernel)) {
        return refuseValue(program, "KORVEL_SWEEP_KERNEL", name,
                           "is not supported here; supported: " + kernelNames(false));
    }
    return true;
}

void writeSupportedKernels()
{
    for (SweepKernel kernel : allSweepKernels) {
        if (sweepKernelSupported(kernel)) {
            std::printf("%s\n", sweepKernelName(kernel));
        }
    }
}
