/*
 * Turns one task into a batch of processes, runs them through runSideBySide and sorts the results
 * back into place. The batch is a list of launches with a parallel list of indices: below
 * RUN_COUNT an index is a slot of ProgramRuns, from there on it stands for a candidate. The other
 * functions settle which N is served, bound output, time and memory, and word the messages for
 * what cannot be started. Nothing is kept between calls, and the environment is read afresh each
 * time.
 */
#include "crosscheck/programs.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <vector>

extern char** environ;

#include "core/variable_defaults.h"
#include "crosscheck/answer.h"

bool serves(int program, int n)
{
    return n >= 1 && n <= programCapacity[program];
}

std::string shortName(int program)
{
    // Cuts the 7 characters of "korvel-", so every entry of programNames must begin with that
    // prefix.
    return std::string(programNames[program]).substr(7);
}

double defaultTimeout(int n)
{
    // 33 s at N = 1000 and 60 s at N = 10000, far more than korvel-slow and
    // korvel-dummy take alone there (bench/tuning.md, "korvel-crosscheck's
    // timeout").
    return 30.0 + 3.0 * n / 1000.0;
}

std::size_t outputLimitFor(int n)
{
    return longestAnswer(std::max(n, 1)) + 4096;
}

unsigned long long memoryNeed(int n)
{
    const unsigned long long side = static_cast<unsigned long long>(std::max(n, 0)) + 1;
    // Above korvel-dummy's capacity no table is counted and only the 64 MiB margin remains. For a
    // served n = 999 the table is 8 * 1000 * 1000 = 8000000 bytes.
    const unsigned long long table = serves(DUMMY, n) ? 8 * side * side : 0;
    return table + (64ull << 20);
}

bool givenTo(const Candidate& candidate, int n)
{
    return n <= candidate.maxN;
}

std::string candidateName(std::size_t k, const Candidate& candidate)
{
    return "candidate " + std::to_string(k + 1) + " (" + candidate.path + ")";
}

std::string cannotRunProgram(int program, const std::string& path, int error)
{
    return "cannot run " + std::string(programNames[program]) + " as " + path + ": " + std::strerror(error) +
           " (give --bin DIR or --" + shortName(program) + " PATH)";
}

std::string cannotRunCandidate(std::size_t k, const Candidate& candidate, int error)
{
    // What to do depends on what refused it; a name with a blank in it
    // was most likely meant as a command line.
    struct stat info {};
    // exec refuses a directory with EACCES, as it does a file without execute permission, so this
    // case must be tested before EACCES below.
    const bool directory = stat(candidate.path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    std::string hint;
    // Here path is a command line, and what failed to start is the shell itself.
    if (candidate.command) {
        hint = "the command runs through /bin/sh -c, which must be there";
    } else if (error == ENOENT && candidate.path.find(' ') != std::string::npos) {
        hint = "a command line goes with --candidate-command";
    } else if (directory) {
        hint = "give an executable file, not a directory";
    } else if (error == ENOEXEC) {
        hint = "a script needs a #! line, or use --candidate-command";
    } else if (error == EACCES) {
        hint = "make it executable with chmod +x, or use --candidate-command";
    } else {
        hint = "give an executable file, or a command line with --candidate-command";
    }
    return "cannot run candidate " + std::to_string(k + 1) + " as " + candidate.path + ": " + std::strerror(error) +
           " (" + hint + ")";
}

int programOfRun(int run)
{
    return run == COLSPLIT_UNSET ? COLSPLIT : run == ROWSPLIT_UNSET ? ROWSPLIT : run;
}

namespace {

std::vector<std::string> korvelVariables(bool inForceOnly)
{
    std::vector<std::string> found;
    for (char** e = environ; e && *e; ++e) {
        const std::string entry = *e;
        // rfind from position 0 matches only a prefix. Entries without '=' are skipped because the
        // split below relies on finding one.
        if (entry.rfind("KORVEL_", 0) != 0 || entry.find('=') == std::string::npos) {
            continue;
        }
        // Splits at the first '=', so a value may itself contain one.
        const std::string name = entry.substr(0, entry.find('=')), value = entry.substr(entry.find('=') + 1);
        const bool inForce = (name == "KORVEL_THREADS" && !threadCountIsDefault(value.c_str())) ||
                             (name == "KORVEL_SWEEP_KERNEL" && !sweepKernelIsDefault(value.c_str()));
        if (inForce || !inForceOnly) {
            found.push_back(entry);
        }
    }
    // Sorted, so that the result does not depend on the order of the environment.
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace

std::vector<std::string> korvelVariablesInForce()
{
    return korvelVariables(true);
}

std::vector<std::string> korvelVariablesSet()
{
    return korvelVariables(false);
}

int unsetRunFor(int program, int n, const std::vector<std::string>& variables)
{
    // Only whether variables is empty counts here, not what it holds.
    if (variables.empty() || !serves(program, n)) {
        return -1;
    }
    if (program == COLSPLIT && !serves(DUMMY, n)) {
        return COLSPLIT_UNSET;
    }
    if (program == ROWSPLIT && !serves(SLOW, n)) {
        return ROWSPLIT_UNSET;
    }
    return -1;
}

ProgramRuns runPrograms(const ProgramPaths& paths, const Task& task, double timeoutSeconds,
                        const std::vector<std::string>& variables)
{
    std::vector<ProgramRun> none;
    return runPrograms(paths, {}, task, timeoutSeconds, variables, none);
}

ProgramRuns runPrograms(const ProgramPaths& paths, const std::vector<Candidate>& candidates, const Task& task,
                        double timeoutSeconds, const std::vector<std::string>& variables,
                        std::vector<ProgramRun>& candidateRuns)
{
    RunOptions options;
    options.timeoutSeconds = timeoutSeconds;
    options.outputLimit = outputLimitFor(task.n);
    options.errorLimit = ERROR_LIMIT;
    std::vector<Launch> launches;
    std::vector<int> made;
    for (int q = 0; q < PROGRAM_COUNT; ++q) {
        // All four are started even on an N they do not serve, so each has a run at its own index.
        launches.push_back(Launch{paths[q], taskInput(task), options});
        made.push_back(q);
    }
    for (int q : {COLSPLIT, ROWSPLIT}) {
        const int extra = unsetRunFor(q, task.n, variables);
        if (extra < 0) {
            continue;
        }
        Launch launch{paths[q], taskInput(task), options};
        // Takes the names from every KORVEL_ variable set, not just those in force, and passes
        // them without '=' and value.
        for (const std::string& entry : korvelVariablesSet()) {
            launch.options.environment.push_back(entry.substr(0, entry.find('=')));
        }
        launches.push_back(launch);
        made.push_back(extra);
    }
    // The candidates' launches come after the programs' and are told apart
    // by an index past RUN_COUNT.
    for (std::size_t k = 0; k < candidates.size(); ++k) {
        if (!givenTo(candidates[k], task.n)) {
            continue;
        }
        Launch launch{candidates[k].path, taskInput(task), options};
        if (candidates[k].command) {
            launch.path = "/bin/sh";
            // The whole command line stays one argument after -c, so the shell does the splitting.
            launch.options.arguments = {"-c", candidates[k].path};
        }
        launches.push_back(launch);
        // The index keeps the candidate's own number: with RUN_COUNT at 6, candidates 0 and 2 get
        // 6 and 8 when 1 is skipped.
        made.push_back(RUN_COUNT + static_cast<int>(k));
    }
    // runs[k] belongs to launches[k], and so to made[k]. If this throws, candidateRuns is still as
    // the caller left it.
    std::vector<ProgramRun> runs = runSideBySide(launches);
    ProgramRuns result;
    // Sized for all candidates, so those skipped keep a default run at their index.
    candidateRuns.assign(candidates.size(), ProgramRun{});
    for (std::size_t k = 0; k < runs.size(); ++k) {
        if (made[k] < RUN_COUNT) {
            result[made[k]] = std::move(runs[k]);
        } else {
            candidateRuns[made[k] - RUN_COUNT] = std::move(runs[k]);
        }
    }
    return result;
}
