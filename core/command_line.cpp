#include "core/command_line.h"

#include <cstdio>
#include <cstring>

#include "core/contract.h"

int handleArguments(const char* program, const char* usage, int argc, char** argv)
{
    // Every argument is looked at before any is acted on, so that a typo
    // next to --help is still reported rather than hidden by the usage.
    const char* request = nullptr;
    for (int k = 1; k < argc; ++k) {
        if (std::strcmp(argv[k], "--help") != 0 && std::strcmp(argv[k], "--version") != 0) {
            std::fprintf(stderr, "%s: unexpected argument '%s'; try '%s --help'\n", program, argv[k], program);
            return 2;
        }
        if (request == nullptr) {
            request = argv[k];
        }
    }
    if (request == nullptr) {
        return -1;
    }
    if (std::strcmp(request, "--help") == 0) {
        std::fputs(usage, stdout);
    } else {
        std::printf("%s %s\n", program, KORVEL_VERSION);
    }
    return finishOutput(program);
}
