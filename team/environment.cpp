/*
 * Parses the thread count from its variable, then applies the kernel choice, and reports both
 * through one bool.
 */
#include "team/environment.h"

#include <cctype>
#include <climits>
#include <cstring>
#include <string>

#include "core/cpu_count.h"
#include "core/variable_defaults.h"
#include "core/variable_value.h"
#include "sweep/kernel_choice.h"

bool readThreadCount(const char* program, int& count)
{
    const char* const value = variableValue("KORVEL_THREADS");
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
        // The cast keeps a negative char out of isdigit, where it would be undefined.
        digits = std::isdigit(static_cast<unsigned char>(*c)) != 0;
        // The loop stops once parsed passes INT_MAX, so this never overflows: 2147483648 ends it
        // at the tenth digit.
        parsed = parsed * 10 + (*c - '0');
        // Invariant: parsed is exact while it stays within the int range.
        digits = digits && parsed <= INT_MAX;
    }
    // "0" and "000" pass the digit loop and are refused here, with count left untouched.
    if (!digits || parsed < 1) {
        return refuseValue(program, "KORVEL_THREADS", value,
                           "is not admitted: it must be a positive integer (at most " + std::to_string(INT_MAX) +
                               ") or 'all'");
    }
    count = static_cast<int>(parsed);
    return true;
}

bool readSweepEnvironment(const char* program, int& count)
{
    // When the kernel choice fails, count has already been written.
    return readThreadCount(program, count) && applySweepKernelChoice(program);
}
