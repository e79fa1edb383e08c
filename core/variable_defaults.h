// Which values of the KORVEL_ variables leave a program as it is with the
// variable unset. The sweeping programs read the variables (team/
// environment.h, sweep/kernel_choice.h); korvel-crosscheck asks the same to
// tell which of them are in force, without taking the programs' code.
#pragma once

#include <cstring>

// An unset variable (null) and an empty one mean the same: shells make it
// easy to clear a variable that way.
inline bool threadCountIsDefault(const char* value)
{
    return value == nullptr || *value == '\0' || std::strcmp(value, "1") == 0;
}
inline bool sweepKernelIsDefault(const char* value)
{
    return value == nullptr || *value == '\0' || std::strcmp(value, "auto") == 0;
}
