/*
 * Turns a command line into one cross-check run, and the run's outcome into text and an exit
 * status. crosscheckMain drives it: parseArguments fills Options, findPrograms settles a path for
 * each program, defaults that depend on the machine are filled in, and checkInputs does the runs,
 * reporting to ProgressLine if progress is wanted. Trouble goes to err and ends in 2, while a
 * verdict goes to out and counts only once flushed has seen it written. parseArguments and
 * findPrograms both return an empty string for success and a message otherwise.
 */
#include "crosscheck/command.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <ostream>
#include <unistd.h>

#include "core/cpu_count.h"
#include "crosscheck/report.h"
#include "crosscheck/schedule.h"
#include "korvel/version.h"

namespace {

// Continues the line that a parsing problem began and ends it. Problems from findPrograms go
// without it, since they name the options to give themselves.
constexpr const char* tryHelp = "; try 'korvel-crosscheck --help'\n";

// What the command line asked for, before the machine's defaults are filled in. The two Given
// flags are needed because the number of jobs and the memory budget are worked out after parsing,
// and must not replace a value the user chose.
struct Options {
    Schedule schedule;
    bool jobsGiven = false;
    bool budgetGiven = false;
    std::string bin;
    ProgramPaths paths;  // per-program overrides, empty when not given
    bool help = false;
    bool version = false;
};

std::string usage()
{
    // The capacity and the limits for N are taken from the constants the code itself uses, so the
    // text follows them. The 1024 of --jobs and the defaults are typed out below: a change to them
    // in parseArguments, crosscheckMain or Schedule must be repeated here.
    const std::string slowMax = std::to_string(programCapacity[SLOW]);
    return "Usage: korvel-crosscheck [OPTION]...\n"
           "\n"
           "Runs korvel-colsplit, korvel-rowsplit, korvel-dummy and korvel-slow side by side\n"
           "on C random inputs \"N B P\" drawn from seed S and stops at the first input on\n"
           "which they disagree. They agree when each prints a path of 2N-1 cells from\n"
           "(1, 1) to (N, N) by single down or right steps whose weights add up to its sum\n"
           "line, all sums are equal, korvel-colsplit prints exactly what korvel-dummy\n"
           "prints and korvel-rowsplit exactly what korvel-slow prints; a program must\n"
           "refuse an N above its capacity (korvel-slow, above " + slowMax + ": print nothing and\n"
           "exit 0). A program that runs past the timeout, or prints more than any answer\n"
           "for N, is stopped with everything it started, and that is a disagreement too.\n"
           "The inputs, and the report, are the same for a seed whatever J and the budget:\n"
           "the first disagreement in input order is reported. On a terminal a progress\n"
           "line on standard error shows the inputs done, the rate, the time and the\n"
           "largest N so far; the last line names the largest N checked.\n"
           "\n"
           "Options:\n"
           "  --seed S      seed of the std::mt19937_64 that draws the inputs (default 1)\n"
           "  --count C     number of inputs, at least 1 (default 300)\n"
           "  --max-n M     largest N drawn, 1.." + std::to_string(MAX_DRAWN_N) + " (default 1000)\n"
           "  --jobs J      inputs run at once, 1..1024 (default: the CPUs it may use;\n"
           "                fewer where descriptors, processes or threads run short)\n"
           "  --memory-budget BYTES\n"
           "                memory the running inputs may take together, a number with an\n"
           "                optional K, M or G (default: half the physical memory). An input\n"
           "                is counted at korvel-dummy's table, 8(N+1)^2 bytes, plus 64 MiB;\n"
           "                fewer than J inputs run while the next one would exceed the\n"
           "                budget, and an input that alone exceeds it runs by itself\n"
           "  --timeout SECONDS\n"
           "                seconds each input may take (default 30 + 3N/1000: 33 s at\n"
           "                N = 1000, 60 s at N = 10000)\n"
           "  --bin DIR     directory holding the four programs (default: the directory of\n"
           "                this executable, where cmake --install puts them all; in a build\n"
           "                tree ../colsplit/korvel-colsplit, ../rowsplit/korvel-rowsplit,\n"
           "                ../fulltable/korvel-dummy and ../walk/korvel-slow from there)\n"
           "  --colsplit PATH, --rowsplit PATH, --dummy PATH, --slow PATH\n"
           "                one program's path, overriding --bin\n"
           "  -h, --help    print this text and exit\n"
           "  --version     print the version and exit\n"
           "  --            end of the options\n"
           "\n" +
           inputDistribution() +
           "\n"
           "Environment:\n"
           "  The programs inherit the environment. KORVEL_THREADS other than empty or 1,\n"
           "  and KORVEL_SWEEP_KERNEL other than empty or auto, are in force: then one\n"
           "  input in " + std::to_string(LARGE_SHARE) + " is a grid of N = " + std::to_string(LARGE_FROM) + ".." +
           std::to_string(MAX_DRAWN_N) + " and one in " + std::to_string(LARGE_SHARE) + " of N = " +
           std::to_string(MAX_DRAWN_N + 1) + ".." + std::to_string(LARGEST_DRAWN_N) + ",\n"
           "  on which korvel-colsplit and korvel-rowsplit share their sweeps among\n"
           "  threads, and where korvel-slow (or korvel-dummy) does not serve N,\n"
           "  korvel-rowsplit (or korvel-colsplit) runs a second time without the KORVEL_\n"
           "  variables and must print the same bytes.\n"
           "  The reproducing lines of a report set every KORVEL_ variable that is set.\n"
           "\n"
           "Exit status:\n"
           "  0  every input agreed\n"
           "  1  a disagreement: the input, command lines that reproduce it and what each\n"
           "     program printed are written to standard output\n"
           "  2  bad arguments, a program that cannot be run (not there, exec refuses it,\n"
           "     or no descriptors or processes are left to start it), or a result that\n"
           "     cannot be written\n";
}

// Accepts a text only if all of it is one decimal number that fits in 64 bits: "12x" fails because
// parsing stops before the end, and 2^64 fails as out of range. With "12x" value has already been
// set to 12, so callers may use it only after true.
bool parseUnsigned(const std::string& text, std::uint64_t& value)
{
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return false;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc{} && ptr == end;
}

// Takes a copy of the text because the unit letter, in either case, is cut off before the number
// is parsed. "2G" becomes 2 shifted left by 30, which is 2147483648; a bare "K" leaves an empty
// number and is refused.
bool parseBytes(std::string text, unsigned long long& value)
{
    unsigned shift = 0;
    if (!text.empty()) {
        const char unit = static_cast<char>(std::toupper(static_cast<unsigned char>(text.back())));
        shift = unit == 'K' ? 10 : unit == 'M' ? 20 : unit == 'G' ? 30 : 0;
        if (shift != 0) text.pop_back();
    }
    std::uint64_t number = 0;
    // Comparing with the shifted maximum keeps the later shift from losing high bits: with G the
    // largest number accepted is 17179869183, which is 2^34 - 1.
    if (!parseUnsigned(text, number) || number == 0 || number > (UINT64_MAX >> shift)) return false;
    value = number << shift;
    return true;
}

bool parseSeconds(const std::string& text, double& value)
{
    // Digits with at most one point: no sign, exponent, inf or nan.
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos ||
        text.find('.') != text.rfind('.') || text == ".") {
        return false;
    }
    // The characters were filtered first because from_chars would itself accept "1e5" or "inf".
    // The range then refuses "0" and anything above a million seconds.
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc{} && ptr == text.data() + text.size() && value > 0 && value <= 1e6;
}

// Fills options from the arguments; returns an empty string or what is wrong.
std::string parseArguments(const std::vector<std::string>& args, Options& options)
{
    // Goes through the arguments once, left to right, and stops at the first problem. An option
    // given twice keeps its last value.
    for (std::size_t k = 0; k < args.size(); ++k) {
        std::string flag = args[k];
        if (flag == "--") {
            // No argument is taken without an option, so anything after "--" is an error.
            if (k + 1 < args.size()) return "unexpected argument '" + args[k + 1] + "'";
            break;
        }
        if (flag == "--help" || flag == "-h") {
            // Parsing goes on after --help and --version, so a bad argument later on still wins
            // over them and ends in status 2.
            options.help = true;
            continue;
        }
        if (flag == "--version") {
            options.version = true;
            continue;
        }
        std::string value;
        bool hasValue = false;
        // Splits "--seed=5" into flag and value. The cut is at the first equals sign, so a path
        // may contain more of them: "--bin=a=b" gives the directory "a=b".
        if (const std::size_t eq = flag.find('='); flag.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = flag.substr(eq + 1);
            flag = flag.substr(0, eq);
            hasValue = true;
        }
        // Stays -1 unless the flag is one of the per-program path options; otherwise it is the
        // index of the program whose path is overridden.
        int program = -1;
        for (int q = 0; q < PROGRAM_COUNT; ++q) {
            if (flag == "--" + shortName(q)) program = q;
        }
        static const char* const valued[] = {"--seed", "--count", "--max-n", "--bin",
                                             "--jobs", "--memory-budget", "--timeout"};
        // Unknown flags are turned away before a value is looked for, so an unknown last argument
        // is reported as unknown and not as lacking a value. The message quotes args[k] because
        // flag may have lost its "=value" part.
        if (program < 0 && std::find(std::begin(valued), std::end(valued), flag) == std::end(valued)) {
            return (flag.rfind("-", 0) == 0 ? "unknown option '" : "unexpected argument '") + args[k] + "'";
        }
        if (!hasValue) {
            if (k + 1 >= args.size()) return flag + " needs a value";
            // The next argument is taken whatever it looks like, even if it starts with a dash,
            // and the loop then skips it.
            value = args[++k];
        }
        std::uint64_t number = 0;
        Schedule& s = options.schedule;
        if (flag == "--seed") {
            if (!parseUnsigned(value, number)) return "--seed takes an unsigned 64-bit integer, not '" + value + "'";
            s.seed = number;
        } else if (flag == "--count") {
            if (!parseUnsigned(value, number) || number == 0) {
                return "--count takes a positive integer, not '" + value + "'";
            }
            s.count = number;
        } else if (flag == "--max-n") {
            // The range is checked on the 64-bit number, before the cast: 4294967297 is refused
            // here, where narrowing first would have made it 1.
            if (!parseUnsigned(value, number) || number < 1 || number > MAX_DRAWN_N) {
                return "--max-n takes an integer in 1.." + std::to_string(MAX_DRAWN_N) + ", not '" + value + "'";
            }
            s.maxN = static_cast<int>(number);
        } else if (flag == "--jobs") {
            if (!parseUnsigned(value, number) || number < 1 || number > 1024) {
                return "--jobs takes an integer in 1..1024, not '" + value + "'";
            }
            s.jobs = static_cast<unsigned>(number);
            options.jobsGiven = true;
        } else if (flag == "--memory-budget") {
            if (!parseBytes(value, s.memoryBudget)) {
                return "--memory-budget takes a positive number of bytes with an optional K, M or G, not '" + value +
                       "'";
            }
            options.budgetGiven = true;
        } else if (flag == "--timeout") {
            if (!parseSeconds(value, s.timeoutSeconds)) {
                return "--timeout takes a positive number of seconds, not '" + value + "'";
            }
        } else if (value.empty()) {
            // Reached only by --bin and the program paths, for example with "--bin=". An empty
            // string in Options means not given, so storing one would silently drop the option.
            return flag + " needs a non-empty path";
        } else if (flag == "--bin") {
            options.bin = value;
        } else {
            // program is a valid index here: the check for unknown flags let through only the
            // listed options, all handled above, and the program options.
            options.paths[program] = value;
        }
    }
    return "";
}

// Where each program is; returns an empty string or why one cannot be run.
// Without --bin, a program missing beside this executable is looked for
// where a build tree keeps it, in a sibling folder.
std::string findPrograms(const Options& options, const std::string& selfDirectory, ProgramPaths& paths)
{
    // Indexed by program like programNames, so the two must keep the same order.
    static const char* const buildFolder[PROGRAM_COUNT] = {"colsplit", "rowsplit", "fulltable", "walk"};
    const std::string dir = options.bin.empty() ? selfDirectory : options.bin;
    for (int q = 0; q < PROGRAM_COUNT; ++q) {
        const std::string name = programNames[q];
        // A path given for one program wins over the directory, and no other place is tried if it
        // cannot be run.
        if (!options.paths[q].empty()) {
            paths[q] = options.paths[q];
        } else if (!dir.empty()) {
            paths[q] = dir + "/" + name;
            const std::string built = dir + "/../" + buildFolder[q] + "/" + name;
            // The sibling folder is used only if the program there can be run. Otherwise the path
            // beside this executable is kept, so that the error names the place a user expects.
            if (options.bin.empty() && access(paths[q].c_str(), X_OK) != 0 && access(built.c_str(), X_OK) == 0) {
                paths[q] = built;
            }
        } else {
            // Happens only without a path for this program, without --bin and with an empty
            // selfDirectory, which is what ownDirectory returns when it fails.
            return "cannot tell where " + name + " is: give --bin DIR or --" + shortName(q) + " PATH";
        }
        // Asked again for the path finally chosen, so that errno describes that path and not the
        // sibling tried above.
        if (access(paths[q].c_str(), X_OK) != 0) {
            return "cannot run " + name + " as " + paths[q] + ": " + std::strerror(errno) + " (give --bin DIR or --" +
                   shortName(q) + " PATH)";
        }
    }
    return "";
}

// The progress line, rewritten in place: back to the line's start, the
// text, then the rest of the old line erased. Gone again after the last
// input, so that the result starts on a clean line.
struct ProgressLine {
    std::ostream& err;
    std::chrono::steady_clock::time_point lastShown{};

    void operator()(const Progress& p)
    {
        if (p.last) {
            err << "\r\033[K" << std::flush;
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        // At most about ten updates a second, so that fast inputs do not spend their time on the
        // terminal. The call with nothing done yet is always shown, so the line appears at once.
        if (p.done > 0 && now - lastShown < std::chrono::milliseconds(100)) return;
        lastShown = now;
        const long seconds = static_cast<long>(p.elapsed);
        char line[160];
        // The buffer's size bounds the text. Elapsed time is cut to whole seconds, so 125.9 shows
        // as 2:05, and the rate is given as 0.0 while no time has passed, which avoids a division
        // by zero.
        std::snprintf(line, sizeof line, "korvel-crosscheck: %llu/%llu inputs, %.1f/s, %ld:%02ld elapsed, largest N %d",
                      static_cast<unsigned long long>(p.done), static_cast<unsigned long long>(p.total),
                      p.elapsed > 0 ? static_cast<double>(p.done) / p.elapsed : 0.0, seconds / 60, seconds % 60,
                      p.largestN);
        err << "\r" << line << "\033[K" << std::flush;
    }
};

// Flushes the result; on failure says so, since the caller learns nothing.
// A long text may have failed on its way in already, and errno then tells
// why, so the caller clears errno before writing.
bool flushed(std::ostream& out, std::ostream& err)
{
    // errno is cleared only while the stream is still good; if an earlier write failed, its reason
    // must survive until the message below.
    if (out) {
        errno = 0;
        out.flush();
    }
    if (out) return true;
    // Saved before anything is written to err, since that may change errno. Zero means no reason
    // is known, and the message then leaves it out.
    const int error = errno;
    err << "korvel-crosscheck: writing standard output failed" << (error != 0 ? ": " : "")
        << (error != 0 ? std::strerror(error) : "") << "\n"
        << std::flush;
    return false;
}

} // namespace

// Returns the exit status that usage describes. The checks run in a fixed order, arguments, then
// help or version, then programs, so that nothing is started before all of them have passed.
int crosscheckMain(const std::vector<std::string>& args, const std::string& selfDirectory, std::ostream& out,
                   std::ostream& err, bool showProgress)
{
    Options options;
    if (const std::string problem = parseArguments(args, options); !problem.empty()) {
        err << "korvel-crosscheck: " << problem << tryHelp;
        return 2;
    }
    // Answered before the programs are looked for, so both work where none is installed. With both
    // options given, the help is printed.
    if (options.help || options.version) {
        errno = 0;
        out << (options.help ? usage() : "korvel-crosscheck " KORVEL_VERSION "\n");
        return flushed(out, err) ? 0 : 2;
    }
    ProgramPaths paths;
    if (const std::string problem = findPrograms(options, selfDirectory, paths); !problem.empty()) {
        err << "korvel-crosscheck: " << problem << "\n";
        return 2;
    }
    Schedule schedule = options.schedule;
    // Capped at the same 1024 that --jobs allows, however many CPUs there are.
    if (!options.jobsGiven) schedule.jobs = static_cast<unsigned>(std::min(countUsableCpus(), 1024));
    if (!options.budgetGiven) schedule.memoryBudget = defaultMemoryBudget();

    ProgressLine line{err};
    // std::ref passes this very object, so any copies made of the callable share its lastShown and
    // the limit on updates holds.
    const Outcome outcome = showProgress ? checkInputs(paths, schedule, std::ref(line)) : checkInputs(paths, schedule);
    // Looked at before the disagreement: when the runs themselves could not be carried out there
    // is no verdict, and the status is 2, not 1.
    if (!outcome.trouble.empty()) {
        err << "korvel-crosscheck: " << outcome.trouble << "\n";
        return 2;
    }
    // Lets flushed tell a failure of the writes below from an errno left over from the runs.
    errno = 0;
    if (outcome.disagreement) {
        // index counts from 0 and the report from 1. Seed and max-n are printed with it because
        // the inputs are drawn from them.
        out << "korvel-crosscheck: disagreement on input " << outcome.index + 1 << " of " << schedule.count
            << " (seed " << schedule.seed << ", max-n " << schedule.maxN << "): " << outcome.fault << "\n"
            << describeRuns(outcome.task, paths, outcome.runs, korvelVariablesSet());
        // A report nobody can read leaves the caller as unsure as any
        // other result that cannot be written.
        return flushed(out, err) ? 1 : 2;
    }
    out << "korvel-crosscheck: " << schedule.count << " input" << (schedule.count == 1 ? "" : "s")
        << " agreed (seed " << schedule.seed << ", largest N " << outcome.largestN << ")\n";
    return flushed(out, err) ? 0 : 2;
}

// The directory of the running executable, from the link Linux keeps in /proc, or an empty string
// if it cannot be read.
std::string ownDirectory()
{
    char buffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return "";
    // readlink adds no terminating zero, so the string is built from the length it returned.
    const std::string path(buffer, static_cast<std::size_t>(n));
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return "";
    // For an executable directly in the root, cutting at the slash would leave an empty string,
    // which means failure here, so "/" is returned instead.
    return slash == 0 ? "/" : path.substr(0, slash);
}
