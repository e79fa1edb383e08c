/*
 * Settles a path for each of the four programs and tests with access that it and the candidates
 * given as paths can be executed, stopping at the first failure. Problems travel back as text,
 * empty meaning success, while the paths go out through a reference parameter.
 */
#include "crosscheck/find_programs.h"

#include <cerrno>
#include <climits>
#include <unistd.h>

std::string findProgram(int q, const Options& options, const std::string& selfDirectory, std::string& path)
{
    // Indexed by ProgramIndex, so the order must match programNames.
    static const char* const buildFolder[PROGRAM_COUNT] = {"colsplit", "rowsplit", "fulltable", "walk"};
    const std::string dir = options.bin.empty() ? selfDirectory : options.bin;
    const std::string name = programNames[q];
    if (!options.paths[q].empty()) {
        path = options.paths[q];
    } else if (!dir.empty()) {
        path = dir + "/" + name;
        const std::string built = dir + "/../" + buildFolder[q] + "/" + name;
        // With selfDirectory /b/crosscheck, korvel-dummy falls back to
        // /b/crosscheck/../fulltable/korvel-dummy. If neither is executable, path keeps the first
        // place, which the error then names.
        if (options.bin.empty() && access(path.c_str(), X_OK) != 0 && access(built.c_str(), X_OK) == 0) {
            path = built;
        }
    } else {
        return "cannot tell where " + name + " is: give --bin DIR or --" + shortName(q) + " PATH";
    }
    if (access(path.c_str(), X_OK) != 0) {
        return cannotRunProgram(q, path, errno);
    }
    return "";
}

std::string findPrograms(const Options& options, const std::string& selfDirectory, ProgramPaths& paths)
{
    for (int q = 0; q < PROGRAM_COUNT; ++q) {
        if (const std::string problem = findProgram(q, options, selfDirectory, paths[q]); !problem.empty()) {
            return problem;
        }
    }
    for (std::size_t k = 0; k < options.candidates.size(); ++k) {
        const Candidate& c = options.candidates[k];
        // A command line is the shell's to find; what it cannot run shows
        // in its exit status.
        if (!c.command && access(c.path.c_str(), X_OK) != 0) {
            return cannotRunCandidate(k, c, errno);
        }
    }
    return "";
}

std::string ownDirectory()
{
    char buffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) {
        return "";
    }
    // readlink writes no terminating null, so the length must come from n.
    const std::string path(buffer, static_cast<std::size_t>(n));
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return "";
    }
    // For /prog the slash is at 0 and substr would give an empty string, which findProgram takes
    // as an unknown directory.
    return slash == 0 ? "/" : path.substr(0, slash);
}
