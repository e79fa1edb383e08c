#include "core/variable_value.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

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

} // namespace

const char* variableValue(const char* variable)
{
    const char* const value = std::getenv(variable);
    return value == nullptr || *value == '\0' ? nullptr : value;
}

bool refuseValue(const char* program, const char* variable, const char* value, const std::string& why)
{
    std::fprintf(stderr, "%s: %s = '%s' %s\n", program, variable, shown(value).c_str(), why.c_str());
    return false;
}
