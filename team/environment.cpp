#include "team/environment.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/cpu_count.h"
#include "sweep/strip_sweep.h"

namespace {

// The value as the diagnostic shows it: printable bytes only, and not too
// many of them.
std::string shown(const char* value)
{
    std::string text;
    for (const char* c = value; *c != '\0'; ++c) {
        if (text.size() == 40) {
            text += "...";
            break;
        }
        text += std::isprint(static_cast<unsigned char>(*c)) ? *c : '?';
    }
    return text;
}

// The variable's value, or null when it is unset or empty.
const char* valueOf(const char* variable)
{
    const char* const value = std::getenv(variable);
    return value == nullptr || *value == '\0' ? nullptr : value;
}

// The one diagnostic of a refused value; why follows the quoted value.
bool refuse(const char* program, const char* variable, const char* value, const std::string& why)
{
    std::fprintf(stderr, "%s: %s = '%s' %s\n", program, variable, shown(value).c_str(), why.c_str());
    return false;
}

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
            names += all && --left == 0 ? " or " : ", ";
            names += sweepKernelName(kernel);
        }
    }
    return names;
}

} // namespace

bool readThreadCount(const char* program, int& count)
{
    const char* const value = valueOf("KORVEL_THREADS");
    if (threadCountIsDefault(value)) {
        count = 1;
        return true;
    }
    if (std::strcmp(value, "all") == 0) {
        count = countUsableCpus();
        return true;
    }
    long long parsed = 0;
    bool digits = true;
    for (const char* c = value; *c != '\0' && digits; ++c) {
        digits = std::isdigit(static_cast<unsigned char>(*c)) != 0;
        parsed = parsed * 10 + (*c - '0');
        // Invariant: parsed is exact while it stays within the int range.
        digits = digits && parsed <= INT_MAX;
    }
    if (!digits || parsed < 1) {
        return refuse(program, "KORVEL_THREADS", value,
                      "is not admitted: it must be a positive integer (at most " + std::to_string(INT_MAX) +
                          ") or 'all'");
    }
    count = static_cast<int>(parsed);
    return true;
}

bool applySweepKernelChoice(const char* program)
{
    const char* const name = valueOf("KORVEL_SWEEP_KERNEL");
    if (sweepKernelIsDefault(name)) {
        return true;
    }
    SweepKernel kernel = plainKernel;
    if (!parseSweepKernelName(name, kernel)) {
        return refuse(program, "KORVEL_SWEEP_KERNEL", name, "is not a sweep kernel; use " + kernelNames(true));
    }
    if (!selectSweepKernel(kernel)) {
        return refuse(program, "KORVEL_SWEEP_KERNEL", name, "is not supported here; supported: " + kernelNames(false));
    }
    return true;
}

bool readSweepEnvironment(const char* program, int& count)
{
    return readThreadCount(program, count) && applySweepKernelChoice(program);
}

void writeSupportedKernels()
{
    for (SweepKernel kernel : allSweepKernels) {
        if (sweepKernelSupported(kernel)) {
            std::printf("%s\n", sweepKernelName(kernel));
        }
    }
}
