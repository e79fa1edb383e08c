// The command lines: every program's (-h, --help, --version and nothing
// else) and korvel-crosscheck's options, on any arguments. Each must do
// what a plain reading of the usage says: the same refusal line for the
// same first fault, or the usage, the version, or a run with exactly the
// values and candidates given. korvel-crosscheck's options are modelled by
// a table of what each takes and what goes with what, not by a copy of its
// parser; its run is a stand-in handed to it, and a --check that would run
// is left out, so that no argument can start a program.
#include <algorithm>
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

// What the stand-in run was given, and what it claims: the largest N, and
// for candidate k, k + 1 inputs up to N 100 + k.
bool ran = false;
ProgramPaths ranPaths;
std::vector<Candidate> ranCandidates;
Schedule ranSchedule;
constexpr int claimedLargestN = 4321;

// korvel-crosscheck's run, handed to it in place of checkInputs: the target
// sees what the command line would run and runs nothing.
Outcome pretendToCheck(const ProgramPaths& paths, const std::vector<Candidate>& candidates, const Schedule& schedule,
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

} // namespace

namespace {

// A folder that holds four files the programs' names, executable, none of
// them ever run: korvel-crosscheck finds its programs there by default.
std::string programFolder()
{
    static std::string folder;
    if (folder.empty()) {
        std::string pattern =
            (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + std::string("/korvel-fuzz-XXXXXX");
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
        unit = last == 'K' || last == 'k'   ? 1u << 10
               : last == 'M' || last == 'm' ? 1u << 20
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

// Digits with at most one point, positive, at most MAX_TIMEOUT_SECONDS.
bool plainSeconds(const std::string& text, double& value)
{
    if (text.empty() || text == "." || text.find_first_not_of("0123456789.") != std::string::npos ||
        text.find('.') != text.rfind('.')) {
        return false;
    }
    value = std::strtod(text.c_str(), nullptr);
    return value > 0 && value <= MAX_TIMEOUT_SECONDS;
}

struct Parsed {
    std::string problem; // empty when the options are good
    bool help = false;
    bool version = false;
    bool check = false; // --check: one answer file, which the target never runs
    Schedule schedule;
    bool jobsGiven = false;
    bool budgetGiven = false;
    std::string bin;
    ProgramPaths paths;
    std::vector<Candidate> candidates;
};

// A candidate's value, PATH[:MAXN] or COMMAND[:MAXN] (what names the one
// or the other): MAXN is the text after the last ':' when that is digits
// alone; a ':' at the end only ends the path or the command.
std::string plainCandidate(const std::string& option, const std::string& what, const std::string& value, bool command,
                           Candidate& candidate)
{
    candidate = Candidate{value, MAX_CANDIDATE_N, command};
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
        return option + " needs a non-empty " + what;
    }
    if (tail.empty()) {
        return "";
    }
    std::uint64_t number = 0;
    if (!plainUnsigned(tail, number) || number < 1 || number > MAX_CANDIDATE_N) {
        return option + "'s largest N after the last ':' is an integer in 1.." + std::to_string(MAX_CANDIDATE_N) +
               ", not '" + tail + "' (end the " + what + " with ':' if it holds no largest N)";
    }
    candidate.maxN = static_cast<int>(number);
    return "";
}

std::string maxNRule(bool withCandidates, const std::string& value)
{
    return "--max-n takes an integer in 1.." + std::to_string(MAX_DRAWN_N) +
           (withCandidates ? ", or up to " + std::to_string(MAX_CANDIDATE_N) + " with --candidate" : "") + ", not '" +
           value + "'";
}

// What an option takes after it, as the next argument or after '=' in the
// same one.
enum class Takes {
    NOTHING,          // a switch; NAME=VALUE is no option at all
    NUMBER,           // its rule says which
    PATH,             // not empty
    CANDIDATE,        // a file, PATH[:MAXN]
    COMMAND,          // a command line, COMMAND[:MAXN]; with CANDIDATE at most MAX_CANDIDATES times
    INPUT_AND_ANSWER, // two paths, not empty, not both STANDARD_INPUT, the answer always the next argument
};

// --check's name for standard input.
const std::string STANDARD_INPUT = "-";

bool takesCandidate(Takes takes)
{
    return takes == Takes::CANDIDATE || takes == Takes::COMMAND;
}

// What an empty value lacks.
std::string valueNoun(Takes takes)
{
    return takes == Takes::COMMAND ? "command" : "path";
}

// Where an option's value goes: an empty string, or why the value is not
// one; withCandidates tells whether a candidate stands anywhere before the
// first "--", which lets --max-n go higher.
struct OptionRule;
using TakeValue = std::string (*)(Parsed& p, const OptionRule& rule, const std::string& value, bool withCandidates);

struct OptionRule {
    const char* name;
    const char* alias; // the short name, or nullptr
    Takes takes;
    bool ofRun;       // counts as given to a run, and so is held to what goes with --check
    bool besideCheck; // may be given with --check
    TakeValue take;
};

bool inRange(const std::string& value, std::uint64_t lowest, std::uint64_t highest, std::uint64_t& n)
{
    return plainUnsigned(value, n) && n >= lowest && n <= highest;
}

std::string addCandidate(Parsed& p, const OptionRule& rule, const std::string& value, bool)
{
    Candidate candidate;
    const std::string problem =
        plainCandidate(rule.name, valueNoun(rule.takes), value, rule.takes == Takes::COMMAND, candidate);
    if (problem.empty()) {
        p.candidates.push_back(candidate);
    }
    return problem;
}

// The options as the usage states them, one row each.
const OptionRule optionRules[] = {
    {"--help", "-h", Takes::NOTHING, false, true,
     [](Parsed& p, const OptionRule&, const std::string&, bool) {
         p.help = true;
         return std::string();
     }},
    {"--version", nullptr, Takes::NOTHING, false, true,
     [](Parsed& p, const OptionRule&, const std::string&, bool) {
         p.version = true;
         return std::string();
     }},
    {"--seed", nullptr, Takes::NUMBER, true, false,
     [](Parsed& p, const OptionRule&, const std::string& v, bool) {
         std::uint64_t n = 0;
         if (!inRange(v, 0, UINT64_MAX, n)) {
             return "--seed takes an unsigned 64-bit integer, not '" + v + "'";
         }
         p.schedule.seed = n;
         return std::string();
     }},
    {"--count", nullptr, Takes::NUMBER, true, false,
     [](Parsed& p, const OptionRule&, const std::string& v, bool) {
         std::uint64_t n = 0;
         if (!inRange(v, 1, UINT64_MAX, n)) {
             return "--count takes a positive integer, not '" + v + "'";
         }
         p.schedule.count = n;
         return std::string();
     }},
    {"--max-n", nullptr, Takes::NUMBER, true, false,
     [](Parsed& p, const OptionRule&, const std::string& v, bool withCandidates) {
         std::uint64_t n = 0;
         if (!inRange(v, 1, withCandidates ? MAX_CANDIDATE_N : MAX_DRAWN_N, n)) {
             return maxNRule(withCandidates, v);
         }
         p.schedule.maxN = static_cast<int>(n);
         return std::string();
     }},
    {"--jobs", nullptr, Takes::NUMBER, true, false,
     [](Parsed& p, const OptionRule&, const std::string& v, bool) {
         std::uint64_t n = 0;
         if (!inRange(v, 1, MAX_JOBS, n)) {
             return "--jobs takes an integer in 1.." + std::to_string(MAX_JOBS) + ", not '" + v + "'";
         }
         p.schedule.jobs = static_cast<unsigned>(n);
         p.jobsGiven = true;
         return std::string();
     }},
    {"--memory-budget", nullptr, Takes::NUMBER, true, false,
     [](Parsed& p, const OptionRule&, const std::string& v, bool) {
         if (!plainBytes(v, p.schedule.memoryBudget)) {
             return "--memory-budget takes a positive number of bytes with an optional K, M or G, not '" + v + "'";
         }
         p.budgetGiven = true;
         return std::string();
     }},
    {"--timeout", nullptr, Takes::NUMBER, true, true,
     [](Parsed& p, const OptionRule&, const std::string& v, bool) {
         if (!plainSeconds(v, p.schedule.timeoutSeconds)) {
             return "--timeout takes a positive number of seconds, not '" + v + "'";
         }
         return std::string();
     }},
    {"--bin", nullptr, Takes::PATH, true, true,
     [](Parsed& p, const OptionRule&, const std::string& v, bool) {
         p.bin = v;
         return std::string();
     }},
    {"--colsplit", nullptr, Takes::PATH, true, true,
     [](Parsed& p, const OptionRule&, const std::string& v, bool) {
         p.paths[COLSPLIT] = v;
         return std::string();
     }},
    {"--rowsplit", nullptr, Takes::PATH, true, false,
     [](Parsed& p, const OptionRule&, const std::string& v, bool) {
         p.paths[ROWSPLIT] = v;
         return std::string();
     }},
    {"--dummy", nullptr, Takes::PATH, true, false,
     [](Parsed& p, const OptionRule&, const std::string& v, bool) {
         p.paths[DUMMY] = v;
         return std::string();
     }},
    {"--slow", nullptr, Takes::PATH, true, false,
     [](Parsed& p, const OptionRule&, const std::string& v, bool) {
         p.paths[SLOW] = v;
         return std::string();
     }},
    {"--candidate", nullptr, Takes::CANDIDATE, true, false, addCandidate},
    {"--candidate-command", nullptr, Takes::COMMAND, true, false, addCandidate},
    // What it changes shows only on a disagreement, and the stand-in run
    // reports none: the target holds it to its rows alone.
    {"--no-shrink", nullptr, Takes::NOTHING, true, false,
     [](Parsed&, const OptionRule&, const std::string&, bool) { return std::string(); }},
    {"--check", nullptr, Takes::INPUT_AND_ANSWER, true, true,
     [](Parsed& p, const OptionRule&, const std::string&, bool) {
         p.check = true;
         return std::string();
     }},
};

const OptionRule* findRule(const std::string& name)
{
    for (const OptionRule& rule : optionRules) {
        if (name == rule.name || (rule.alias != nullptr && name == rule.alias)) {
            return &rule;
        }
    }
    return nullptr;
}

std::string listed(const std::vector<std::string>& names)
{
    std::string list;
    for (std::size_t k = 0; k < names.size(); ++k) {
        list += (k == 0 ? "" : k + 1 == names.size() ? " and " : ", ") + names[k];
    }
    return list;
}

// The options --check goes with, as its refusal lists them: in the order
// of their names.
std::string besideCheck()
{
    std::vector<std::string> names;
    for (const OptionRule& rule : optionRules) {
        if (rule.ofRun && rule.besideCheck && rule.takes != Takes::INPUT_AND_ANSWER) {
            names.push_back(rule.name);
        }
    }
    std::sort(names.begin(), names.end());
    return listed(names);
}

// Whether arg gives an option of the rows that give a candidate.
bool givesCandidate(const std::string& arg)
{
    for (const OptionRule& rule : optionRules) {
        const std::string name = rule.name;
        if (takesCandidate(rule.takes) && (arg == name || arg.compare(0, name.size() + 1, name + "=") == 0)) {
            return true;
        }
    }
    return false;
}

// The refusal of one candidate more than MAX_CANDIDATES: the options that
// give candidates are named, and counted together, unless every candidate
// so far and this one are of the first such row (files), as before there
// was a second.
std::string tooManyCandidates(const Parsed& p, const OptionRule& rule)
{
    std::vector<std::string> names;
    for (const OptionRule& other : optionRules) {
        if (takesCandidate(other.takes)) {
            names.push_back(other.name);
        }
    }
    const bool files = rule.takes == Takes::CANDIDATE && std::none_of(p.candidates.begin(), p.candidates.end(),
                                                                      [](const Candidate& c) { return c.command; });
    const std::string count = " may be given at most " + std::to_string(MAX_CANDIDATES) + " times";
    return files ? names[0] + count : listed(names) + count + " together";
}

// What an option's values break before its own rule reads them, in the
// order the rules are tried; empty when they break none. answer is
// --check's second value.
std::string valuesProblem(const Parsed& p, const OptionRule& rule, const std::string& value, const std::string& answer)
{
    const std::string name = rule.name;
    if (rule.takes == Takes::INPUT_AND_ANSWER) {
        if (value.empty() || answer.empty()) {
            return name + " needs two non-empty paths";
        }
        if (value == STANDARD_INPUT && answer == STANDARD_INPUT) {
            return name + " reads standard input ('" + STANDARD_INPUT + "') as INPUT or as ANSWER, not as both";
        }
    } else if ((rule.takes == Takes::PATH || takesCandidate(rule.takes)) && value.empty()) {
        return name + " needs a non-empty " + valueNoun(rule.takes);
    } else if (takesCandidate(rule.takes) && p.candidates.size() == MAX_CANDIDATES) {
        return tooManyCandidates(p, rule);
    }
    return "";
}

// The rules that hold between the options, once every one has been read:
// a --max-n above the programs' inputs needs a candidate, and --check goes
// with a few options only.
std::string wholeLineProblem(const Parsed& p, const std::vector<const OptionRule*>& given)
{
    if (p.schedule.maxN > MAX_DRAWN_N && p.candidates.empty()) {
        return maxNRule(false, std::to_string(p.schedule.maxN));
    }
    if (p.check) {
        for (const OptionRule* rule : given) {
            if (!rule->besideCheck) {
                return "--check goes with " + besideCheck() + " only, not " + rule->name;
            }
        }
    }
    return "";
}

// The rules: the arguments are read in order up to "--", which must end
// them, and the first that breaks a rule is the one refused; then a
// --max-n above the programs' inputs is refused when no candidate was
// given after all (a value that only looked like one), and an option
// beside --check that does not go with it.
Parsed plainParse(const std::vector<std::string>& args)
{
    Parsed p;
    bool withCandidates = false;
    for (const std::string& arg : args) {
        if (arg == "--") {
            break;
        }
        withCandidates = withCandidates || givesCandidate(arg);
    }
    std::vector<const OptionRule*> given;
    // Invariant: args[0 .. k) are read and break no rule.
    for (std::size_t k = 0; k < args.size() && p.problem.empty(); ++k) {
        const std::string& arg = args[k];
        if (arg == "--") {
            if (k + 1 < args.size()) {
                p.problem = "unexpected argument '" + args[k + 1] + "'";
            }
            break;
        }
        const OptionRule* rule = findRule(arg);
        std::string value;
        bool joined = false;
        if (rule == nullptr && arg.compare(0, 2, "--") == 0 && arg.find('=') != std::string::npos) {
            rule = findRule(arg.substr(0, arg.find('=')));
            value = arg.substr(arg.find('=') + 1);
            joined = true;
            if (rule != nullptr && rule->takes == Takes::NOTHING) {
                rule = nullptr;
            }
        }
        if (rule == nullptr) {
            p.problem = (arg[0] == '-' ? "unknown option '" : "unexpected argument '") + arg + "'";
            break;
        }
        if (rule->takes == Takes::NOTHING) {
            if (rule->ofRun) {
                given.push_back(rule);
            }
            rule->take(p, *rule, "", withCandidates);
            continue;
        }
        const std::string name = rule->name;
        const std::string missing =
            name + (rule->takes == Takes::INPUT_AND_ANSWER ? " needs an input and an answer" : " needs a value");
        if (!joined) {
            if (k + 1 == args.size()) {
                p.problem = missing;
                break;
            }
            value = args[++k];
        }
        given.push_back(rule);
        std::string answer;
        if (rule->takes == Takes::INPUT_AND_ANSWER) {
            if (k + 1 == args.size()) {
                p.problem = missing;
                break;
            }
            answer = args[++k];
        }
        p.problem = valuesProblem(p, *rule, value, answer);
        if (p.problem.empty()) {
            p.problem = rule->take(p, *rule, value, withCandidates);
        }
    }
    if (p.problem.empty()) {
        p.problem = wholeLineProblem(p, given);
    }
    return p;
}

// What to do about a candidate file that access() refuses, the first
// that fits: a name with a blank that is not there, a directory, no
// execute permission, anything else.
std::string candidateHint(const std::string& path, int error)
{
    struct stat info {};
    const bool directory = stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    if (error == ENOENT && path.find(' ') != std::string::npos) {
        return "a command line goes with --candidate-command";
    }
    if (directory) {
        return "give an executable file, not a directory";
    }
    if (error == EACCES) {
        return "make it executable with chmod +x, or use --candidate-command";
    }
    return "give an executable file, or a command line with --candidate-command";
}

bool sameCandidates(const std::vector<Candidate>& a, const std::vector<Candidate>& b)
{
    bool same = a.size() == b.size();
    for (std::size_t k = 0; same && k < a.size(); ++k) {
        same = a[k].path == b[k].path && a[k].maxN == b[k].maxN && a[k].command == b[k].command;
    }
    return same;
}

// What korvel-crosscheck must do with the options p was read from, its
// programs looked for in folder: its exit status, what it writes, and
// whether it runs the inputs, on paths.
struct Wanted {
    int status = 0;
    std::string out;
    std::string err;
    bool outIsUsage = false;
    ProgramPaths paths;
    bool run = false;
};

// The run's part of wantedOf: the programs and the candidates must be
// there, and then the inputs run and the stand-in's result is printed.
void wantedOfRun(const Parsed& p, const std::string& folder, Wanted& w)
{
    const char* const shortNames[] = {"colsplit", "rowsplit", "dummy", "slow"};
    for (int q = 0; q < PROGRAM_COUNT && w.err.empty(); ++q) {
        w.paths[q] = !p.paths[q].empty() ? p.paths[q] : (p.bin.empty() ? folder : p.bin) + "/" + programNames[q];
        if (access(w.paths[q].c_str(), X_OK) != 0) {
            w.status = 2;
            w.err = "korvel-crosscheck: cannot run " + std::string(programNames[q]) + " as " + w.paths[q] + ": " +
                    std::strerror(errno) + " (give --bin DIR or --" + shortNames[q] + " PATH)\n";
        }
    }
    // A command line is the shell's to find, in the run; a file must
    // be executable before it.
    for (std::size_t k = 0; k < p.candidates.size() && w.err.empty(); ++k) {
        const Candidate& c = p.candidates[k];
        if (!c.command && access(c.path.c_str(), X_OK) != 0) {
            const int error = errno;
            w.status = 2;
            w.err = "korvel-crosscheck: cannot run candidate " + std::to_string(k + 1) + " as " + c.path + ": " +
                    std::strerror(error) + " (" + candidateHint(c.path, error) + ")\n";
        }
    }
    if (w.err.empty()) {
        w.run = true;
        w.out = "korvel-crosscheck: " + std::to_string(p.schedule.count) + " input" +
                (p.schedule.count == 1 ? "" : "s") + " agreed (seed " + std::to_string(p.schedule.seed) +
                ", largest N " + std::to_string(claimedLargestN) + ")";
        for (std::size_t k = 0; k < p.candidates.size(); ++k) {
            w.out += (k == 0 ? "; candidate " : ", candidate ") + std::to_string(k + 1) + " held to " +
                     std::to_string(k + 1) + " (largest N " + std::to_string(100 + k) + ")";
        }
        w.out += "\n";
    }
}

Wanted wantedOf(const Parsed& p, const std::string& folder)
{
    Wanted w;
    if (!p.problem.empty()) {
        w.status = 2;
        w.err = "korvel-crosscheck: " + p.problem + "; try 'korvel-crosscheck --help'\n";
    } else if (p.help) {
        w.outIsUsage = true;
    } else if (p.version) {
        w.out = std::string("korvel-crosscheck ") + KORVEL_VERSION + "\n";
    } else {
        wantedOfRun(p, folder, w);
    }
    return w;
}

// The schedule and the programs korvel-crosscheck ran the inputs on are
// those the options give, the defaults for those not given.
void checkRanSchedule(const Parsed& p, const ProgramPaths& paths, const std::uint8_t* data, std::size_t size)
{
    Schedule wanted = p.schedule;
    wanted.jobs = p.jobsGiven ? p.schedule.jobs : std::min(static_cast<unsigned>(countUsableCpus()), MAX_JOBS);
    wanted.memoryBudget = p.budgetGiven ? p.schedule.memoryBudget : defaultMemoryBudget();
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
    const int status = crosscheckMain(args, folder, out, err, false, pretendToCheck);

    const Wanted w = wantedOf(p, folder);
    const std::string gotOut = out.str();
    const bool outRight =
        w.outIsUsage ? gotOut.rfind("Usage: korvel-crosscheck [OPTION]...\n", 0) == 0 : gotOut == w.out;
    if (status != w.status || err.str() != w.err || !outRight || ran != w.run) {
        finding("korvel-crosscheck's options gave status " + std::to_string(status) + ", " + quoted(err.str()) +
                    " on standard error and " + quoted(gotOut.substr(0, 80)) + (ran ? ", and ran" : "") +
                    "; wanted status " + std::to_string(w.status) + ", " + quoted(w.err) + " and " +
                    quoted(w.out.substr(0, 80)) + (w.run ? ", and a run" : ""),
                data, size);
    }
    if (!ran) {
        return;
    }
    checkRanSchedule(p, w.paths, data, size);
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
