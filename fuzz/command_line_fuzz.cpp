// The command lines: every program's (-h, --help, --version and nothing
// else) and korvel-crosscheck's options, on any arguments. Each must do
// what a plain reading of the usage says: the same refusal line for the
// same first fault, or the usage, the version, or a run with exactly the
// values and candidates given. korvel-crosscheck's run itself is replaced
// (below), and a --check that would run is left out, so that no argument
// can start a program.
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/command_line.h"
#include "core/cpu_count.h"
#include "crosscheck/command.h"
#include "crosscheck/schedule.h"
#include "fuzz/harness.h"
#include "korvel/version.h"

namespace {

// What the replaced run was given, and what it claims: the largest N, and
// for candidate k, k + 1 inputs up to N 100 + k.
bool ran = false;
ProgramPaths ranPaths;
std::vector<Candidate> ranCandidates;
Schedule ranSchedule;
constexpr int claimedLargestN = 4321;
constexpr unsigned long long stubBudget = 123456789;

} // namespace

// korvel-crosscheck's run and its default budget, in place of the
// library's (the linker takes these and leaves crosscheck/schedule.cpp
// out): the target sees what the command line would run and runs nothing.
Outcome checkInputs(const ProgramPaths& paths, const std::vector<Candidate>& candidates, const Schedule& schedule,
                    const std::function<void(const Progress&)>&)
{
    ran = true;
    ranPaths = paths;
    ranCandidates = candidates;
    ranSchedule = schedule;
    Outcome outcome;
    outcome.largestN = claimedLargestN;
    for (std::size_t k = 0; k < candidates.size(); ++k) {
        outcome.heldTo.push_back(k + 1);
        outcome.largestHeld.push_back(100 + static_cast<int>(k));
    }
    return outcome;
}

unsigned long long defaultMemoryBudget()
{
    return stubBudget;
}

namespace {

// A folder that holds four files the programs' names, executable, none of
// them ever run: korvel-crosscheck finds its programs there by default.
std::string programFolder()
{
    static std::string folder;
    if (folder.empty()) {
        std::string pattern = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + std::string("/korvel-fuzz-XXXXXX");
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        folder = pattern;
        for (const char* name : programNames) {
            const int fd = open((folder + "/" + name).c_str(), O_CREAT | O_WRONLY, 0755);
            if (fd < 0) {
                std::perror("a program's stand-in");
                std::abort();
            }
            close(fd);
        }
        std::atexit([] {
            for (const char* name : programNames) {
                unlink((folder + "/" + name).c_str());
            }
            rmdir(folder.c_str());
        });
    }
    return folder;
}

// ---- the programs' arguments ----

void checkProgramArguments(const char* name, const std::vector<std::string>& args, const std::uint8_t* data,
                           std::size_t size)
{
    const ProgramInfo info = {
        .name = name,
        .range = "1 .. 10",
        .ties = "the highest",
        .output = "flushed",
        .otherFailure = nullptr,
        .readEnvironment = nullptr,
        .maxThreads = 0,
        .listKernels = nullptr,
        .reader = streamReader,
        .maxN = 10,
        .quietOutsideRange = false,
        .solve = nullptr,
        .write = nullptr,
    };
    std::vector<char*> argv{const_cast<char*>(name)};
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    catchDescriptor(1);
    catchDescriptor(2);
    const int status = handleArguments(info, static_cast<int>(args.size()) + 1, argv.data());
    const std::string err = takeCaught(2);
    const std::string out = takeCaught(1);

    // Every argument is one of the three, or the first that is not is
    // refused; the first of them says what is printed.
    const std::string program = name;
    int wantedStatus = -1;
    std::string wantedErr;
    bool help = false;
    for (const std::string& arg : args) {
        if (arg != "-h" && arg != "--help" && arg != "--version") {
            wantedStatus = 2;
            wantedErr = program + ": unexpected argument '" + arg + "'; try '" + program + " --help'\n";
            break;
        }
        if (wantedStatus < 0) {
            wantedStatus = 0;
            help = arg != "--version";
        }
    }
    bool outRight = out.empty();
    if (wantedStatus == 0) {
        const std::string usage = "Usage: " + program + " [OPTION]...\n";
        outRight = help ? out.compare(0, usage.size(), usage) == 0 : out == program + " " + KORVEL_VERSION + "\n";
    }
    if (status != wantedStatus || err != wantedErr || !outRight) {
        finding(program + "'s arguments gave status " + std::to_string(status) + ", " + quoted(err) +
                    " on standard error and " + quoted(out.substr(0, 80)) + " on standard output; wanted status " +
                    std::to_string(wantedStatus) + " and " + quoted(wantedErr),
                data, size);
    }
}

// ---- korvel-crosscheck's options ----

// Decimal digits alone, within the unsigned 64-bit range, checked on the
// digits as text.
bool plainUnsigned(const std::string& text, std::uint64_t& value)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    std::string digits = text;
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
    const std::string largest = "18446744073709551615";
    if (digits.size() > largest.size() || (digits.size() == largest.size() && digits > largest)) {
        return false;
    }
    value = std::stoull(digits);
    return true;
}

// A positive number of bytes, with an optional K, M or G (either case).
bool plainBytes(const std::string& text, unsigned long long& value)
{
    std::string number = text;
    unsigned __int128 unit = 1;
    if (!number.empty()) {
        const char last = number.back();
        unit = last == 'K' || last == 'k' ? 1u << 10 : last == 'M' || last == 'm' ? 1u << 20
                                                   : last == 'G' || last == 'g' ? 1u << 30
                                                                                : 1;
        if (unit != 1) {
            number.pop_back();
        }
    }
    std::uint64_t count = 0;
    if (!plainUnsigned(number, count) || count == 0 || count * unit > UINT64_MAX) {
        return false;
    }
    value = static_cast<unsigned long long>(count * unit);
    return true;
}

// Digits with at most one point, positive, at most a million seconds.
bool plainSeconds(const std::string& text, double& value)
{
    if (text.empty() || text == "." || text.find_first_not_of("0123456789.") != std::string::npos ||
        text.find('.') != text.rfind('.')) {
        return false;
    }
    value = std::strtod(text.c_str(), nullptr);
    return value > 0 && value <= 1e6;
}

struct Parsed {
    std::string problem;  // empty when the options are good
    bool help = false;
    bool version = false;
    bool check = false;  // --check: one answer file, which the target never runs
    Schedule schedule;
    bool jobsGiven = false;
    bool budgetGiven = false;
    std::string bin;
    ProgramPaths paths;
    std::vector<Candidate> candidates;
};

// The largest N of a candidate, and of --max-n beside one.
constexpr int candidateLargestN = 65534;

// --candidate's value, PATH or PATH:MAXN: MAXN is the text after the last
// ':' when that is digits alone; a ':' at the end only ends the path.
std::string plainCandidate(const std::string& value, Candidate& candidate)
{
    candidate = Candidate{value, candidateLargestN};
    const std::size_t colon = value.rfind(':');
    if (colon == std::string::npos) {
        return "";
    }
    const std::string tail = value.substr(colon + 1);
    if (tail.find_first_not_of("0123456789") != std::string::npos) {
        return "";
    }
    candidate.path = value.substr(0, colon);
    if (candidate.path.empty()) {
        return "--candidate needs a non-empty path";
    }
    if (tail.empty()) {
        return "";
    }
    std::uint64_t number = 0;
    if (!plainUnsigned(tail, number) || number < 1 || number > candidateLargestN) {
        return "--candidate's largest N after the last ':' is an integer in 1..65534, not '" + tail +
               "' (end the path with ':' if it holds no largest N)";
    }
    candidate.maxN = static_cast<int>(number);
    return "";
}

std::string plainMaxN(bool withCandidates, const std::string& value)
{
    return "--max-n takes an integer in 1..10000" + std::string(withCandidates ? ", or up to 65534 with --candidate" : "") +
           ", not '" + value + "'";
}

Parsed plainParse(const std::vector<std::string>& args)
{
    Parsed p;
    const char* const pathOptions[] = {"--colsplit", "--rowsplit", "--dummy", "--slow"};
    // A --candidate anywhere before "--" lets --max-n go up to 65534.
    bool withCandidates = false;
    for (const std::string& arg : args) {
        if (arg == "--") {
            break;
        }
        withCandidates = withCandidates || arg == "--candidate" || arg.compare(0, 12, "--candidate=") == 0;
    }
    std::vector<std::string> given;
    for (std::size_t k = 0; k < args.size(); ++k) {
        const std::string& arg = args[k];
        if (arg == "--") {
            if (k + 1 < args.size()) {
                p.problem = "unexpected argument '" + args[k + 1] + "'";
            }
            return p;
        }
        if (arg == "-h" || arg == "--help") {
            p.help = true;
            continue;
        }
        if (arg == "--version") {
            p.version = true;
            continue;
        }
        std::string option = arg;
        std::string value;
        bool joined = false;
        if (arg.compare(0, 2, "--") == 0 && arg.find('=') != std::string::npos) {
            option = arg.substr(0, arg.find('='));
            value = arg.substr(arg.find('=') + 1);
            joined = true;
        }
        int program = -1;
        for (int q = 0; q < PROGRAM_COUNT; ++q) {
            if (option == pathOptions[q]) {
                program = q;
            }
        }
        const bool known = program >= 0 || option == "--seed" || option == "--count" || option == "--max-n" ||
                           option == "--bin" || option == "--jobs" || option == "--memory-budget" ||
                           option == "--timeout" || option == "--candidate" || option == "--check";
        if (!known) {
            p.problem = (arg[0] == '-' ? "unknown option '" : "unexpected argument '") + arg + "'";
            return p;
        }
        if (!joined) {
            if (k + 1 == args.size()) {
                p.problem = option + (option == "--check" ? " needs an input and an answer" : " needs a value");
                return p;
            }
            value = args[++k];
        }
        given.push_back(option);
        std::uint64_t number = 0;
        if (option == "--seed") {
            if (!plainUnsigned(value, number)) {
                p.problem = "--seed takes an unsigned 64-bit integer, not '" + value + "'";
                return p;
            }
            p.schedule.seed = number;
        } else if (option == "--count") {
            if (!plainUnsigned(value, number) || number == 0) {
                p.problem = "--count takes a positive integer, not '" + value + "'";
                return p;
            }
            p.schedule.count = number;
        } else if (option == "--max-n") {
            if (!plainUnsigned(value, number) || number < 1 || number > (withCandidates ? candidateLargestN : 10000)) {
                p.problem = plainMaxN(withCandidates, value);
                return p;
            }
            p.schedule.maxN = static_cast<int>(number);
        } else if (option == "--jobs") {
            if (!plainUnsigned(value, number) || number < 1 || number > 1024) {
                p.problem = "--jobs takes an integer in 1..1024, not '" + value + "'";
                return p;
            }
            p.schedule.jobs = static_cast<unsigned>(number);
            p.jobsGiven = true;
        } else if (option == "--memory-budget") {
            if (!plainBytes(value, p.schedule.memoryBudget)) {
                p.problem = "--memory-budget takes a positive number of bytes with an optional K, M or G, not '" +
                            value + "'";
                return p;
            }
            p.budgetGiven = true;
        } else if (option == "--timeout") {
            if (!plainSeconds(value, p.schedule.timeoutSeconds)) {
                p.problem = "--timeout takes a positive number of seconds, not '" + value + "'";
                return p;
            }
        } else if (option == "--check") {
            // The input, then the answer, always the next argument.
            if (k + 1 == args.size()) {
                p.problem = "--check needs an input and an answer";
                return p;
            }
            p.check = true;
            if (value.empty() || args[++k].empty()) {
                p.problem = "--check needs two non-empty paths";
                return p;
            }
        } else if (value.empty()) {
            p.problem = option + " needs a non-empty path";
            return p;
        } else if (option == "--candidate") {
            if (p.candidates.size() == 8) {
                p.problem = "--candidate may be given at most 8 times";
                return p;
            }
            Candidate candidate;
            p.problem = plainCandidate(value, candidate);
            if (!p.problem.empty()) {
                return p;
            }
            p.candidates.push_back(candidate);
        } else if (option == "--bin") {
            p.bin = value;
        } else {
            p.paths[program] = value;
        }
    }
    // A path that only looked like --candidate let --max-n past 10000.
    if (p.schedule.maxN > 10000 && p.candidates.empty()) {
        p.problem = plainMaxN(false, std::to_string(p.schedule.maxN));
        return p;
    }
    if (p.check) {
        for (const std::string& option : given) {
            if (option != "--check" && option != "--bin" && option != "--colsplit" && option != "--timeout") {
                p.problem = "--check goes with --bin, --colsplit and --timeout only, not " + option;
                return p;
            }
        }
    }
    return p;
}

bool sameCandidates(const std::vector<Candidate>& a, const std::vector<Candidate>& b)
{
    bool same = a.size() == b.size();
    for (std::size_t k = 0; same && k < a.size(); ++k) {
        same = a[k].path == b[k].path && a[k].maxN == b[k].maxN;
    }
    return same;
}

void checkCrosscheckArguments(const std::vector<std::string>& args, const std::uint8_t* data, std::size_t size)
{
    const Parsed p = plainParse(args);
    // A good --check runs korvel-colsplit on the files it names: the tests
    // hold that run, and this target starts nothing.
    if (p.problem.empty() && p.check && !p.help && !p.version) {
        return;
    }
    const std::string folder = programFolder();
    std::ostringstream out, err;
    ran = false;
    const int status = crosscheckMain(args, folder, out, err);

    int wantedStatus = 0;
    std::string wantedOut, wantedErr;
    bool outIsUsage = false;
    ProgramPaths paths;
    bool wantedRun = false;
    if (!p.problem.empty()) {
        wantedStatus = 2;
        wantedErr = "korvel-crosscheck: " + p.problem + "; try 'korvel-crosscheck --help'\n";
    } else if (p.help) {
        outIsUsage = true;
    } else if (p.version) {
        wantedOut = std::string("korvel-crosscheck ") + KORVEL_VERSION + "\n";
    } else {
        const char* const shortNames[] = {"colsplit", "rowsplit", "dummy", "slow"};
        for (int q = 0; q < PROGRAM_COUNT && wantedErr.empty(); ++q) {
            paths[q] = !p.paths[q].empty() ? p.paths[q] : (p.bin.empty() ? folder : p.bin) + "/" + programNames[q];
            if (access(paths[q].c_str(), X_OK) != 0) {
                wantedStatus = 2;
                wantedErr = "korvel-crosscheck: cannot run " + std::string(programNames[q]) + " as " + paths[q] +
                            ": " + std::strerror(errno) + " (give --bin DIR or --" + shortNames[q] + " PATH)\n";
            }
        }
        for (std::size_t k = 0; k < p.candidates.size() && wantedErr.empty(); ++k) {
            if (access(p.candidates[k].path.c_str(), X_OK) != 0) {
                wantedStatus = 2;
                wantedErr = "korvel-crosscheck: cannot run candidate " + std::to_string(k + 1) + " as " +
                            p.candidates[k].path + ": " + std::strerror(errno) + "\n";
            }
        }
        if (wantedErr.empty()) {
            wantedRun = true;
            wantedOut = "korvel-crosscheck: " + std::to_string(p.schedule.count) + " input" +
                        (p.schedule.count == 1 ? "" : "s") + " agreed (seed " + std::to_string(p.schedule.seed) +
                        ", largest N " + std::to_string(claimedLargestN) + ")";
            for (std::size_t k = 0; k < p.candidates.size(); ++k) {
                wantedOut += (k == 0 ? "; candidate " : ", candidate ") + std::to_string(k + 1) + " held to " +
                             std::to_string(k + 1) + " (largest N " + std::to_string(100 + k) + ")";
            }
            wantedOut += "\n";
        }
    }
    const std::string gotOut = out.str();
    const bool outRight = outIsUsage ? gotOut.rfind("Usage: korvel-crosscheck [OPTION]...\n", 0) == 0
                                     : gotOut == wantedOut;
    if (status != wantedStatus || err.str() != wantedErr || !outRight || ran != wantedRun) {
        finding("korvel-crosscheck's options gave status " + std::to_string(status) + ", " + quoted(err.str()) +
                    " on standard error and " + quoted(gotOut.substr(0, 80)) + (ran ? ", and ran" : "") +
                    "; wanted status " + std::to_string(wantedStatus) + ", " + quoted(wantedErr) + " and " +
                    quoted(wantedOut.substr(0, 80)) + (wantedRun ? ", and a run" : ""),
                data, size);
    }
    if (!ran) {
        return;
    }
    Schedule wanted = p.schedule;
    wanted.jobs = p.jobsGiven ? p.schedule.jobs : static_cast<unsigned>(std::min(countUsableCpus(), 1024));
    wanted.memoryBudget = p.budgetGiven ? p.schedule.memoryBudget : stubBudget;
    const Schedule& got = ranSchedule;
    if (got.seed != wanted.seed || got.count != wanted.count || got.maxN != wanted.maxN || got.jobs != wanted.jobs ||
        got.memoryBudget != wanted.memoryBudget || got.timeoutSeconds != wanted.timeoutSeconds || ranPaths != paths ||
        !sameCandidates(ranCandidates, p.candidates)) {
        finding("korvel-crosscheck would run seed " + std::to_string(got.seed) + ", count " +
                    std::to_string(got.count) + ", max-n " + std::to_string(got.maxN) + ", jobs " +
                    std::to_string(got.jobs) + ", budget " + std::to_string(got.memoryBudget) + ", timeout " +
                    std::to_string(got.timeoutSeconds) + " on " + ranPaths[0] + " ...; wanted seed " +
                    std::to_string(wanted.seed) + ", count " + std::to_string(wanted.count) + ", max-n " +
                    std::to_string(wanted.maxN) + ", jobs " + std::to_string(wanted.jobs) + ", budget " +
                    std::to_string(wanted.memoryBudget) + ", timeout " + std::to_string(wanted.timeoutSeconds) +
                    " on " + paths[0] + " ...",
                data, size);
    }
}

} // namespace

// The arguments are the input's pieces between zero bytes; both command
// lines get the same ones.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> args;
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t zero = std::min(text.find('\0', start), text.size());
        args.push_back(text.substr(start, zero - start));
        start = zero + 1;
    }
    for (const char* name : programNames) {
        checkProgramArguments(name, args, data, size);
    }
    checkCrosscheckArguments(args, data, size);
    return 0;
}
