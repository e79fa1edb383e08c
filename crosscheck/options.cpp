/*
 * Turns the command line into an Options and renders the help text, both driven by one static
 * table of rows. The parser looks each argument up in that table, gathers the values its row asks
 * for and calls the row's function, which checks them and writes through a shared Parsing into the
 * caller's Options. Problems travel back as text: an empty string means accepted, and the first
 * non-empty one ends the parse with Options partly filled. Rules that span several options are
 * checked once the arguments have been read, so the order in which they were given does not
 * matter.
 */
#include "crosscheck/options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>

#include "crosscheck/inputs.h"
#include "crosscheck/shrink.h"

namespace {

// The whole text has to be the number: "12x" stops from_chars before end and fails, and a value
// above 2^64-1 comes back as an error instead of wrapping. On "12x" value has already been set to
// 12, so callers that must not keep a refused number parse into a local first.
bool parseUnsigned(const std::string& text, std::uint64_t& value)
{
    // The empty test has to come before text[0] is read as a character. The cast matters too:
    // isdigit is undefined for a negative char, which a non-ASCII byte can be. Signs and leading
    // blanks are refused here.
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) {
        return false;
    }
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc{} && ptr == end;
}

// Takes its text by value because it cuts the unit off. "64M" becomes 64 << 20 = 67108864, and
// "64m" gives the same. One unit letter is recognised, so "64MB" ends in no known unit and fails
// as a number, and "K" alone fails because nothing is left after the cut. value is written on
// success alone.
bool parseBytes(std::string text, unsigned long long& value)
{
    unsigned shift = 0;
    if (!text.empty()) {
        const char unit = static_cast<char>(std::toupper(static_cast<unsigned char>(text.back())));
        // Units are powers of 1024. A shift of 0 means no unit was found, and the last character
        // then stays in the text for parseUnsigned to accept or refuse.
        shift = unit == 'K' ? 10 : unit == 'M' ? 20 : unit == 'G' ? 30 : 0;
        if (shift != 0) {
            text.pop_back();
        }
    }
    std::uint64_t number = 0;
    // The bound is tested before shifting, since a shift would silently drop high bits. With G the
    // largest number is UINT64_MAX >> 30 = 17179869183; 17179869184G is refused, where the shift
    // would have made it 0.
    if (!parseUnsigned(text, number) || number == 0 || number > (UINT64_MAX >> shift)) {
        return false;
    }
    value = number << shift;
    return true;
}

// Both ".5" and "5." are accepted; "0" is not, as the value must be above zero. from_chars ignores
// the locale, so the point is '.' everywhere. The result goes straight into value, which may
// therefore hold a number that the range test then refuses; a caller must not use it after false.
bool parseSeconds(const std::string& text, double& value)
{
    // Digits with at most one point: no sign, exponent, inf or nan.
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos ||
        text.find('.') != text.rfind('.') || text == ".") {
        return false;
    }
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // An overflow or underflow shows in ec, leftover characters in ptr, and the upper bound is
    // inclusive.
    return ec == std::errc{} && ptr == text.data() + text.size() && value > 0 && value <= MAX_TIMEOUT_SECONDS;
}

// Shared by takeMaxN and by the check at the end of parseArguments, so that both word the range
// alike. withCandidates decides whether the larger range is mentioned.
std::string maxNRange(bool withCandidates, const std::string& value)
{
    return "--max-n takes an integer in 1.." + std::to_string(MAX_DRAWN_N) +
           (withCandidates ? ", or up to " + std::to_string(MAX_CANDIDATE_N) + " with --candidate" : "") + ", not '" +
           value + "'";
}

// PATH or PATH:MAXN. A path may hold ':' itself, so the text after the last
// ':' is MAXN only when it is all digits; a ':' at the end is taken off and
// states no MAXN, which is how a path that ends in ':' and digits is given.
// A command line follows the same rule, since it may hold ':' as well.
std::string parseCandidate(const std::string& value, bool command, Candidate& candidate)
{
    // Starts from the reading in which the whole value is the path and no MAXN is stated, so the
    // early returns below can leave it as it is. "./mine:5000" ends as "./mine" with 5000,
    // "run:2:" as "run:2" with MAX_CANDIDATE_N, and "a:b" stays whole.
    candidate = Candidate{value, MAX_CANDIDATE_N, command};
    const std::string option = command ? "--candidate-command" : "--candidate";
    const std::string what = command ? "command" : "path";
    const std::size_t colon = value.rfind(':');
    if (colon == std::string::npos) {
        return "";
    }
    const std::string tail = value.substr(colon + 1);
    // One non-digit after the last ':' makes it part of the path, as in "dir:x/run". An empty tail
    // goes on, so that the closing ':' is still taken off below.
    if (!tail.empty() && tail.find_first_not_of("0123456789") != std::string::npos) {
        return "";
    }
    candidate.path = value.substr(0, colon);
    // Reached by ":" and ":5", which are not empty as values and so pass the test in
    // takeCandidate, but leave nothing before the colon.
    if (candidate.path.empty()) {
        return option + " needs a non-empty " + what;
    }
    if (tail.empty()) {
        return "";
    }
    // An all-digit tail can still be refused: "run:0" is below the range, and a tail too long for
    // 64 bits fails in parseUnsigned. Either is an error, not a fall back to reading the tail as
    // part of the path, and the message tells how to give such a path.
    std::uint64_t number = 0;
    if (!parseUnsigned(tail, number) || number < 1 || number > MAX_CANDIDATE_N) {
        return option + "'s largest N after the last ':' is an integer in 1.." + std::to_string(MAX_CANDIDATE_N) +
               ", not '" + tail + "' (end the " + what + " with ':' if it holds no largest N)";
    }
    candidate.maxN = static_cast<int>(number);
    return "";
}

// The rules of one option: what its values are checked against and where
// they go. Returns an empty string or what is wrong.
struct Parsing {
    // Refers to the caller's Options, so whatever a take function stores is there at once and
    // stays there if a later argument is refused.
    Options& options;
    // Whether --max-n may go past the programs' inputs.
    bool withCandidates = false;
};
using TakeValues = std::string (*)(Parsing& parsing, const std::string& flag, const std::string& value,
                                   const std::string& second);

// One row of the table: the names it goes by, the values it takes (as the
// usage names them), the usage's text for it, one line to a '\n', and its
// rules.
struct OptionRow {
    // Matched exactly by findOption. Names that share a row also share its take function, which
    // tells them apart by the flag it is passed. The rows of the table are initialised by
    // position, so the order of these fields must match them.
    std::vector<std::string> names;
    int values = 0; // 0, 1 or 2 (--check INPUT ANSWER)
    std::string valueNames;
    // What the error says after the name when a value is missing.
    std::string missing = " needs a value";
    // Whether it takes part in a run, which --check limits.
    bool ofRun = true;
    std::string help;
    TakeValues take = nullptr; // nullptr for "--", which the parser ends at
};

// Any 64-bit value will do, 0 included, unlike the count.
std::string takeSeed(Parsing& parsing, const std::string&, const std::string& value, const std::string&)
{
    std::uint64_t number = 0;
    if (!parseUnsigned(value, number)) {
        return "--seed takes an unsigned 64-bit integer, not '" + value + "'";
    }
    parsing.options.schedule.seed = number;
    return "";
}

// Parses into a local, so a refused count leaves the default in the schedule.
std::string takeCount(Parsing& parsing, const std::string&, const std::string& value, const std::string&)
{
    std::uint64_t number = 0;
    if (!parseUnsigned(value, number) || number == 0) {
        return "--count takes a positive integer, not '" + value + "'";
    }
    parsing.options.schedule.count = number;
    return "";
}

std::string takeMaxN(Parsing& parsing, const std::string&, const std::string& value, const std::string&)
{
    // The limit comes from the scan made before the options are read, so --max-n may stand before
    // or after the --candidate that raises it.
    const int largest = parsing.withCandidates ? MAX_CANDIDATE_N : MAX_DRAWN_N;
    std::uint64_t number = 0;
    if (!parseUnsigned(value, number) || number < 1 || number > static_cast<std::uint64_t>(largest)) {
        return maxNRange(parsing.withCandidates, value);
    }
    parsing.options.schedule.maxN = static_cast<int>(number);
    return "";
}

std::string takeJobs(Parsing& parsing, const std::string&, const std::string& value, const std::string&)
{
    std::uint64_t number = 0;
    if (!parseUnsigned(value, number) || number < 1 || number > MAX_JOBS) {
        return "--jobs takes an integer in 1.." + std::to_string(MAX_JOBS) + ", not '" + value + "'";
    }
    parsing.options.schedule.jobs = static_cast<unsigned>(number);
    // Records that the number was stated, which the number itself cannot show when it equals a
    // default.
    parsing.options.jobsGiven = true;
    return "";
}

std::string takeMemoryBudget(Parsing& parsing, const std::string&, const std::string& value, const std::string&)
{
    // parseBytes leaves the budget alone when it fails, so it can be handed the field directly.
    if (!parseBytes(value, parsing.options.schedule.memoryBudget)) {
        return "--memory-budget takes a positive number of bytes with an optional K, M or G, not '" + value + "'";
    }
    parsing.options.budgetGiven = true;
    return "";
}

std::string takeTimeout(Parsing& parsing, const std::string&, const std::string& value, const std::string&)
{
    // Writes into the schedule even for some refused values, such as 0; that does no harm as long
    // as the caller gives up on a non-empty result, as parseArguments does.
    if (!parseSeconds(value, parsing.options.schedule.timeoutSeconds)) {
        return "--timeout takes a positive number of seconds, not '" + value + "'";
    }
    return "";
}

// The one taker that uses its second value. It stores both paths before it tests them, so check is
// already true when a pair is refused.
std::string takeCheck(Parsing& parsing, const std::string&, const std::string& input, const std::string& answer)
{
    Options& options = parsing.options;
    options.check = true;
    options.checkInput = input;
    options.checkAnswer = answer;
    if (options.checkInput.empty() || options.checkAnswer.empty()) {
        return "--check needs two non-empty paths";
    }
    // Standard input is a single stream, so it can supply one of the two and not both. Just the
    // literal "-" counts; "./-" is an ordinary path.
    if (options.checkInput == "-" && options.checkAnswer == "-") {
        return "--check reads standard input ('-') as INPUT or as ANSWER, not as both";
    }
    return "";
}

// Serves both candidate options and tells them apart by flag. Each use appends one entry, so the
// list keeps the order of the command line, and repeating a candidate lists it twice.
std::string takeCandidate(Parsing& parsing, const std::string& flag, const std::string& value, const std::string&)
{
    const bool command = flag == "--candidate-command";
    if (value.empty()) {
        return flag + (command ? " needs a non-empty command" : " needs a non-empty path");
    }
    std::vector<Candidate>& candidates = parsing.options.candidates;
    // Files and commands count toward the same limit. It is tested before the value is parsed, so
    // one candidate too many is reported as that even if its MAXN is wrong as well.
    if (candidates.size() == MAX_CANDIDATES) {
        // True when this candidate and all those before it are files. The message then speaks of
        // --candidate alone; with a command among them it names both options, since they share the
        // limit.
        const bool files = !command && std::none_of(candidates.begin(), candidates.end(),
                                                    [](const Candidate& c) { return c.command; });
        return (files ? "--candidate" : "--candidate and --candidate-command") + std::string(" may be given at most ") +
               std::to_string(MAX_CANDIDATES) + (files ? " times" : " times together");
    }
    Candidate candidate;
    // Parsed into a local, so a refused value does not reach the list.
    if (const std::string problem = parseCandidate(value, command, candidate); !problem.empty()) {
        return problem;
    }
    candidates.push_back(candidate);
    return "";
}

// Given twice, the last directory wins. Whether it exists is not looked at here.
std::string takeBin(Parsing& parsing, const std::string& flag, const std::string& value, const std::string&)
{
    if (value.empty()) {
        return flag + " needs a non-empty path";
    }
    parsing.options.bin = value;
    return "";
}

std::string takeProgram(Parsing& parsing, const std::string& flag, const std::string& value, const std::string&)
{
    if (value.empty()) {
        return flag + " needs a non-empty path";
    }
    // Finds the program's slot by rebuilding each option name from shortName, so the names in the
    // table's row must stay equal to "--" plus those short names. A name that matched none would
    // be accepted and its path stored nowhere.
    for (int q = 0; q < PROGRAM_COUNT; ++q) {
        if (flag == "--" + shortName(q)) {
            parsing.options.paths[q] = value;
        }
    }
    return "";
}

std::string takeNoShrink(Parsing& parsing, const std::string&, const std::string&, const std::string&)
{
    parsing.options.shrink = false;
    return "";
}

// Just sets the flag and lets the parse go on, so "--help --bogus" still returns an error for the
// second argument. The same holds for --version.
std::string takeHelp(Parsing& parsing, const std::string&, const std::string&, const std::string&)
{
    parsing.options.help = true;
    return "";
}

std::string takeVersion(Parsing& parsing, const std::string&, const std::string&, const std::string&)
{
    parsing.options.version = true;
    return "";
}

// Every option, in the order the usage lists them.
const std::vector<OptionRow>& optionTable()
{
    const std::string candidateMax = std::to_string(MAX_CANDIDATE_N);
    // Built on the first call and kept until the program ends, which is what lets findOption hand
    // out pointers into it. Each row gives names, number of values, value names, text for a
    // missing value, whether it takes part in a run, help and take function, in that order.
    static const std::vector<OptionRow> table = {
        {{"--seed"},
         1,
         "S",
         " needs a value",
         true,
         "seed of the std::mt19937_64 that draws the inputs (default 1)",
         takeSeed},
        {{"--count"}, 1, "C", " needs a value", true, "number of inputs, at least 1 (default 300)", takeCount},
        {{"--max-n"},
         1,
         "M",
         " needs a value",
         true,
         "largest N drawn, 1.." + std::to_string(MAX_DRAWN_N) + ", or up to " + candidateMax +
             " with --candidate,\n"
             "where korvel-colsplit alone serves N above " +
             std::to_string(DUMMY_MAX_N) + " (default 1000)",
         takeMaxN},
        {{"--jobs"},
         1,
         "J",
         " needs a value",
         true,
         "inputs run at once, 1.." + std::to_string(MAX_JOBS) +
             " (default: the CPUs it may use;\n"
             "fewer where descriptors, processes or threads run short)",
         takeJobs},
        {{"--memory-budget"},
         1,
         "BYTES",
         " needs a value",
         true,
         "memory the running inputs may take together, a number with an\n"
         "optional K, M or G (default: half the physical memory). An input\n"
         "is counted at korvel-dummy's table, 8(N+1)^2 bytes, plus 64 MiB;\n"
         "fewer than J inputs run while the next one would exceed the\n"
         "budget, and an input that alone exceeds it runs by itself",
         takeMemoryBudget},
        {{"--timeout"},
         1,
         "SECONDS",
         " needs a value",
         true,
         "seconds each input may take (default 30 + 3N/1000: 33 s at\n"
         "N = 1000, 60 s at N = 10000)",
         takeTimeout},
        {{"--bin"},
         1,
         "DIR",
         " needs a value",
         true,
         "directory holding the four programs (default: the directory of\n"
         "this executable, where cmake --install puts them all; in a build\n"
         "tree ../colsplit/korvel-colsplit, ../rowsplit/korvel-rowsplit,\n"
         "../fulltable/korvel-dummy and ../walk/korvel-slow from there)",
         takeBin},
        {{"--colsplit", "--rowsplit", "--dummy", "--slow"},
         1,
         "PATH",
         " needs a value",
         true,
         "one program's path, overriding --bin",
         takeProgram},
        {{"--candidate"},
         1,
         "PATH[:MAXN]",
         " needs a value",
         true,
         "a program of your own, run on every input up to N = MAXN\n"
         "(default: every input); up to " +
             std::to_string(MAX_CANDIDATES) +
             " of them. The text\n"
             "after PATH's last ':' is MAXN when it is all digits, 1.." +
             candidateMax +
             ";\n"
             "a ':' at the end is taken off, so 'run:2:' names the file\n"
             "run:2 with no MAXN",
         takeCandidate},
        {{"--candidate-command"},
         1,
         "COMMAND[:MAXN]",
         " needs a value",
         true,
         "a command line of your own, run through /bin/sh -c in a process\n"
         "group of its own under the same timeout, limits and signals as\n"
         "a file: --candidate-command 'python3 mine.py:1000'. MAXN as for\n"
         "--candidate; the two count together",
         takeCandidate},
        {{"--no-shrink"},
         0,
         "",
         "",
         true,
         "report the first input that disagrees, without looking for a\n"
         "smaller one",
         takeNoShrink},
        {{"--check"},
         2,
         "INPUT ANSWER",
         " needs an input and an answer",
         true,
         "hold the answer in file ANSWER to the input \"N B P\" in file\n"
         "INPUT (N up to " +
             candidateMax +
             "): a valid path whose sum is the best\n"
             "sum of korvel-colsplit, found as --bin finds it; the answer is\n"
             "read as it streams in. Either may be '-', standard input, but\n"
             "not both. Goes with --bin, --colsplit and --timeout only",
         takeCheck},
        {{"-h", "--help"}, 0, "", "", false, "print this text and exit", takeHelp},
        {{"--version"}, 0, "", "", false, "print the version and exit", takeVersion},
        {{"--"}, 0, "", "", false, "end of the options", nullptr},
    };
    return table;
}

// Returns nullptr for an unknown name. Abbreviations are not completed: "--cand" finds nothing.
// The search is linear, which is enough for a table read once or twice per argument.
const OptionRow* findOption(const std::string& name)
{
    for (const OptionRow& row : optionTable()) {
        if (std::find(row.names.begin(), row.names.end(), name) != row.names.end()) {
            return &row;
        }
    }
    return nullptr;
}

// The usage's lines for the options: each row's names, with their values,
// and its text at column 16, beside the names when they leave room.
std::string optionLines()
{
    std::string text;
    for (const OptionRow& row : optionTable()) {
        std::string names;
        for (const std::string& name : row.names) {
            // The value name is repeated after every name, giving "--colsplit PATH, --rowsplit
            // PATH" and so on; a row without values gives "-h, --help".
            names += (names.empty() ? "" : ", ") + name + (row.values > 0 ? " " + row.valueNames : "");
        }
        text += "  " + names;
        std::size_t from = 0;
        // The indent of 2 and a field of 14 make column 16. "--seed S" has 8 characters and gets 6
        // spaces; "--timeout SECONDS" has 17, so its text starts on the next line. Names of
        // exactly 14 also go there, since they would touch the text.
        if (names.size() < 14) {
            text += std::string(14 - names.size(), ' ');
        } else {
            text += "\n" + std::string(16, ' ');
        }
        // Copies each help line with its '\n' and indents the one that follows. The last line has
        // no '\n' and is added after the loop; for a one-line help the loop does not run at all.
        for (std::size_t end; (end = row.help.find('\n', from)) != std::string::npos; from = end + 1) {
            text += row.help.substr(from, end + 1 - from) + std::string(16, ' ');
        }
        text += row.help.substr(from) + "\n";
    }
    return text;
}

} // namespace

// Limits that the code enforces are put in from their constants, so the text follows when one
// changes. The lines are broken by hand around them, so a constant that gains digits lengthens its
// line. SHRINK_SECONDS is cast to int to be shown as whole seconds.
std::string usage()
{
    const std::string slowMax = std::to_string(programCapacity[SLOW]);
    return "Usage: korvel-crosscheck [OPTION]...\n"
           "\n"
           "Runs korvel-colsplit, korvel-rowsplit, korvel-dummy and korvel-slow side by side\n"
           "on C random inputs \"N B P\" drawn from seed S and stops at the first input on\n"
           "which they disagree. They agree when each prints a path of 2N-1 cells from\n"
           "(1, 1) to (N, N) by single down or right steps whose weights add up to its sum\n"
           "line, all sums are equal, korvel-colsplit prints exactly what korvel-dummy\n"
           "prints and korvel-rowsplit exactly what korvel-slow prints; a program must\n"
           "refuse an N above its capacity (korvel-slow, above " +
           slowMax +
           ": print nothing and\n"
           "exit 0). A program that runs past the timeout, or prints more than any answer\n"
           "for N, is stopped with everything it started, and that is a disagreement too.\n"
           "The inputs, and the report, are the same for a seed whatever J and the budget:\n"
           "the first disagreement in input order is reported. On a terminal a progress\n"
           "line on standard error shows the inputs done, the rate, the time and the\n"
           "largest N so far; the last line names the largest N checked.\n"
           "\n"
           "A program of your own given with --candidate runs beside the four on each\n"
           "input and agrees when it ends with exit status 0 within the same bounds and\n"
           "prints a valid path whose sum is the best sum the four agree on: any best\n"
           "path will do. Its standard error is not judged. A disagreement names the\n"
           "candidate and the rule it broke (wrong sum line, malformed cell line, not a\n"
           "path, weights do not add up, sum below the best, run failed) with the line of\n"
           "its answer; the last line says how many inputs each candidate was held to.\n"
           "A candidate is an executable file (a script needs a #! line), or with\n"
           "--candidate-command a command line run through /bin/sh -c; either may leave\n"
           "the newline off its answer's last line. With --check the command holds one\n"
           "answer file to the task instead.\n"
           "\n"
           "On a disagreement it looks for a smaller input that shows the same kind of\n"
           "fault (the same candidate breaking the same rule, the same program at fault,\n"
           "or the same pair differing): the smallest N, then P and B toward small\n"
           "values, in at most " +
           std::to_string(SHRINK_RUNS) + " runs or " + std::to_string(static_cast<int>(SHRINK_SECONDS)) +
           " s, whichever ends first. It reports that input\n"
           "first and the one first found after it; a candidate's answer is shown beside\n"
           "korvel-colsplit's around the line where the rule broke. The same input\n"
           "shrinks to the same one on every machine and for every J, unless the " +
           std::to_string(static_cast<int>(SHRINK_SECONDS)) +
           " s\n"
           "end it first.\n"
           "\n"
           "Options:\n" +
           optionLines() + "\n" + inputDistribution() +
           "\n"
           "Environment:\n"
           "  The programs inherit the environment. KORVEL_THREADS other than empty or 1,\n"
           "  and KORVEL_SWEEP_KERNEL other than empty or auto, are in force: then one\n"
           "  input in " +
           std::to_string(LARGE_SHARE) + " is a grid of N = " + std::to_string(LARGE_FROM) + ".." +
           std::to_string(MAX_DRAWN_N) + " and one in " + std::to_string(LARGE_SHARE) +
           " of N = " + std::to_string(MAX_DRAWN_N + 1) + ".." + std::to_string(LARGEST_DRAWN_N) +
           ",\n"
           "  on which korvel-colsplit and korvel-rowsplit share their sweeps among\n"
           "  threads, and where korvel-slow (or korvel-dummy) does not serve N,\n"
           "  korvel-rowsplit (or korvel-colsplit) runs a second time without the KORVEL_\n"
           "  variables and must print the same bytes.\n"
           "  The reproducing lines of a report set every KORVEL_ variable that is set.\n"
           "\n"
           "Exit status:\n"
           "  0  every input agreed; with --check, the answer is a best path\n"
           "  1  a disagreement: the input, command lines that reproduce it and what each\n"
           "     program printed are written to standard output; with --check, one line\n"
           "     ANSWER:LINE: RULE: WHAT names the first rule the answer breaks\n"
           "  2  bad arguments, a program that cannot be run (not there, exec refuses it,\n"
           "     or no descriptors or processes are left to start it), a file of --check\n"
           "     that cannot be read or an INPUT that is no input, or a result that\n"
           "     cannot be written\n"
           "\n"
           "Examples:\n"
           "  korvel-crosscheck --seed 7 --count 100\n"
           "                100 inputs of seed 7, the same inputs on every machine\n"
           "  KORVEL_THREADS=4 korvel-crosscheck --count 40\n"
           "                the four with threads, on large grids too\n"
           "  korvel-crosscheck --count 1000 --candidate ./mine:10000\n"
           "                ./mine beside the four on 1000 inputs, none above N = 10000\n"
           "  korvel-crosscheck --max-n 65534 --candidate ./mine --candidate ./other:5000\n"
           "                two candidates, on inputs up to N = 65534 for ./mine\n"
           "  korvel-crosscheck --count 1000 --candidate-command 'python3 ./mine.py'\n"
           "                a script beside the four, run as its own shell would run it\n"
           "  korvel-crosscheck --check input.txt answer.txt\n"
           "                whether answer.txt, what ./mine printed for input.txt, is a\n"
           "                best path for it\n"
           "  ./mine < input.txt | korvel-crosscheck --check input.txt -\n"
           "                the same, with the answer on standard input\n";
}

// Makes two passes: one to learn whether a candidate option appears, one to apply the arguments in
// order. It stops at the first problem, and options then holds what was accepted before it, so it
// is fit for use after an empty result alone.
std::string parseArguments(const std::vector<std::string>& args, Options& options)
{
    Parsing parsing{options};
    // Whether --max-n may go past the programs' inputs: known before the
    // options are read, so that a bad value is reported where it stands.
    for (const std::string& arg : args) {
        // What follows "--" is no option, so it must not raise the limit of --max-n.
        if (arg == "--") {
            break;
        }
        // rfind with position 0 tests for a prefix. The '=' belongs to it, so that "--candidate=x"
        // matches but a longer name such as "--candidates" does not.
        parsing.withCandidates = parsing.withCandidates || arg == "--candidate" || arg.rfind("--candidate=", 0) == 0 ||
                                 arg == "--candidate-command" || arg.rfind("--candidate-command=", 0) == 0;
    }
    // Counts by index because an option with separate values moves k past them.
    for (std::size_t k = 0; k < args.size(); ++k) {
        std::string flag = args[k];
        if (flag == "--") {
            // No operands are taken, so "--" is accepted as the last argument and anything after
            // it is an error.
            if (k + 1 < args.size()) {
                return "unexpected argument '" + args[k + 1] + "'";
            }
            break;
        }
        // An option without values is its name alone; one with values may
        // take the first after '='.
        const OptionRow* row = findOption(flag);
        std::string value;
        bool hasValue = false;
        // Splits at '=' when the whole argument is no known name. "--no-shrink" matches as it
        // stands and skips this; "--no-shrink=1" is split, found on the second lookup and refused
        // below for having a value.
        if (row == nullptr || row->values > 0) {
            // The first '=' is the cut, so the value may hold more of them:
            // "--candidate-command=A=1 ./run" gives "A=1 ./run". Short names are not split, which
            // leaves "-h=1" unknown.
            if (const std::size_t eq = flag.find('='); flag.rfind("--", 0) == 0 && eq != std::string::npos) {
                value = flag.substr(eq + 1);
                flag = flag.substr(0, eq);
                hasValue = true;
            }
            row = findOption(flag);
        }
        // The test of take guards the call below: "--=x" is cut to "--", whose row has no
        // function. The message quotes args[k] as it was typed, not the shortened flag.
        if (row == nullptr || row->take == nullptr || (hasValue && row->values == 0)) {
            return (flag.rfind("-", 0) == 0 ? "unknown option '" : "unexpected argument '") + args[k] + "'";
        }
        // hasValue, not an empty value, decides whether the next argument is consumed. "--bin="
        // thus leaves the next one alone and is refused by takeBin as empty.
        if (row->values > 0 && !hasValue) {
            if (k + 1 >= args.size()) {
                return flag + row->missing;
            }
            // Taken whatever it looks like: "--bin --seed" makes "--seed" the directory. Advancing
            // k keeps the loop from reading it again as an option.
            value = args[++k];
        }
        std::string second;
        // The second value comes from the next argument in either form, so "--check=in out" and
        // "--check in out" mean the same.
        if (row->values > 1) {
            if (k + 1 >= args.size()) {
                return flag + row->missing;
            }
            second = args[++k];
        }
        if (row->ofRun) {
            // Stores the bare name, with any "=value" cut off, which is what the comparison for
            // --check below relies on. Help and version are left out and so may accompany --check.
            options.given.push_back(flag);
        }
        // Options with fewer values pass empty strings for those they lack, and their functions
        // ignore them.
        if (const std::string problem = row->take(parsing, flag, value, second); !problem.empty()) {
            return problem;
        }
    }
    // A value that only looked like --candidate (a path named so) let a
    // larger --max-n through.
    if (options.schedule.maxN > MAX_DRAWN_N && options.candidates.empty()) {
        // In "--bin --candidate --max-n M" the scan sees a candidate option, but --bin takes that
        // word as its directory and the list stays empty. An M above MAX_DRAWN_N is then refused
        // here, with the range that holds without candidates.
        return maxNRange(false, std::to_string(options.schedule.maxN));
    }
    // Done after the loop, so "--seed 1 --check a b" is refused just as "--check a b --seed 1" is.
    // The option named is the first unfitting one in command-line order.
    if (options.check) {
        for (const std::string& flag : options.given) {
            if (flag != "--check" && flag != "--bin" && flag != "--colsplit" && flag != "--timeout") {
                return "--check goes with --bin, --colsplit and --timeout only, not " + flag;
            }
        }
    }
    return "";
}
