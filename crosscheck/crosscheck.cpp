/*
 * Draws reproducible pseudo-random tasks, feeds each one to all the programs under test at once
 * and stops at the first task whose results do not fit together. crosscheckMain settles the
 * options and the program paths, then takes each task through drawTask, runPrograms and
 * findDisagreement, and turns a fault into a report with describeRuns. The program index ties
 * everything together: paths, runs, sums, names and capacities are all looked up by it. Faults
 * travel as strings, where empty means no fault, while failures of the system calls that start and
 * serve the children are thrown and end the command with status 2.
 */
#include "crosscheck/crosscheck.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <ostream>
#include <poll.h>
#include <random>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// ---- input generation -------------------------------------------------

// Reduces raw generator output by hand: the standard distributions are
// implementation-defined, so they would give other inputs elsewhere.
std::uint64_t below(std::mt19937_64& gen, std::uint64_t m)
{
    // m must not be 0. The result lies in 0..m-1.
    return gen() % m;
}

// Uses the high half of one draw and keeps its bit pattern, so negative values come up as often as
// non-negative ones.
int top32(std::mt19937_64& gen)
{
    return static_cast<int>(static_cast<std::uint32_t>(gen() >> 32));
}

// Gives a side in 1..maxN, for maxN of at least 1. About 10% of the draws are tiny, 87% go up to
// 200 and 3% go beyond, and the min calls keep the first two groups within a smaller maxN.
int drawN(std::mt19937_64& gen, int maxN)
{
    const std::uint64_t r = below(gen, 100);
    if (r < 10) {
        return 1 + static_cast<int>(below(gen, static_cast<std::uint64_t>(std::min(8, maxN))));
    }
    if (r < 97 || maxN <= 200) {
        return 1 + static_cast<int>(below(gen, static_cast<std::uint64_t>(std::min(200, maxN))));
    }
    // The slow program's time grows with the cube of N, so the large sides
    // lean towards the small end: 201 + below(1 + below(maxN - 200)).
    const std::uint64_t span = 1 + below(gen, static_cast<std::uint64_t>(maxN - 200));
    // span lies in 1..maxN-200, so the side lies in 201..maxN. With maxN 1000 and a span draw of
    // 49, span is 50 and the side falls in 201..250.
    return 201 + static_cast<int>(below(gen, span));
}

// Of 16 equal cases, 5 give the edge values, 3 give a value in -1000..1000 and 8 give any 32-bit
// integer.
int drawB(std::mt19937_64& gen)
{
    constexpr int fixed[] = {0, 1, -1, INT_MIN, INT_MAX};
    const std::uint64_t r = below(gen, 16);
    if (r < 5) return fixed[r];
    if (r < 8) return static_cast<int>(below(gen, 2001)) - 1000;
    return top32(gen);
}

// Never returns 0: the fixed values leave it out, the two small ranges are 2..31 and -31..-2, and
// a full-width draw of 0 becomes 1.
int drawP(std::mt19937_64& gen)
{
    // Small moduli make ties everywhere, which is where the tie rules of the
    // programs differ.
    constexpr int fixed[] = {1, -1, 2, -2, 3, 4, 5, 7, INT_MIN, INT_MAX};
    const std::uint64_t r = below(gen, 16);
    if (r < 10) return fixed[r];
    if (r == 10) return 2 + static_cast<int>(below(gen, 30));
    if (r == 11) return -2 - static_cast<int>(below(gen, 30));
    const int p = top32(gen);
    return p == 0 ? 1 : p;
}

// ---- running programs -------------------------------------------------

void makePipe(int fds[2])
{
    // Close-on-exec keeps every child from holding the other children's
    // pipe ends open, which would hold back their end of file.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("pipe2 failed: ") + std::strerror(errno));
    }
}

// Sets the descriptor to -1 after closing it, so a second call does nothing and the poll loop in
// runCommands passes over it.
void closeFd(int& fd)
{
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

// The parent's side of one running program: in is the write end of its standard input, out and err
// are the read ends of its two outputs, and -1 stands for a closed end. written counts the input
// bytes already delivered.
struct Child {
    pid_t pid = -1;
    int in = -1;
    int out = -1;
    int err = -1;
    std::size_t written = 0;
};

// Runs in the forked child and never returns to the caller's code. A failed start reaches the
// parent as exit status 127 with a message on the child's standard error.
[[noreturn]] void execChild(const std::vector<std::string>& command, int in, int out, int err)
{
    // The copies made by dup2 do not inherit close-on-exec, so 0, 1 and 2 stay open in the program
    // while the original pipe descriptors close at exec.
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // An ignored SIGPIPE would survive exec; the programs get the default.
    std::signal(SIGPIPE, SIG_DFL);
    std::vector<char*> argv;
    for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // execv does no PATH search, so command[0] has to be a usable path. It returns only when it
    // fails.
    execv(argv[0], argv.data());
    const std::string message = "korvel-crosscheck: cannot run " + command[0] + ": " + std::strerror(errno) + "\n";
    [[maybe_unused]] const ssize_t n = write(2, message.data(), message.size());
    // _exit skips the exit handlers and stream flushing that belong to the parent; exit could
    // write the parent's buffered output a second time.
    _exit(127);
}

// ---- checking ---------------------------------------------------------

bool readNumber(const std::string& s, std::size_t& at, std::int64_t& value)
{
    // Reads an unsigned decimal at position at and leaves at just behind its last digit. Signs and
    // blanks are refused, and after a failure at may already have moved, so callers give up then.
    if (at >= s.size() || !std::isdigit(static_cast<unsigned char>(s[at]))) return false;
    // Leading zeros are refused, so each number has a single spelling: "0" passes, "07" does not.
    if (s[at] == '0' && at + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[at + 1]))) return false;
    value = 0;
    while (at < s.size() && std::isdigit(static_cast<unsigned char>(s[at]))) {
        // Tested before the multiplication: a value that passes is small enough that ten times it
        // plus 9 still fits in 64 bits, so the next line cannot overflow.
        if (value > (INT64_MAX - 9) / 10) return false;
        value = value * 10 + (s[at++] - '0');
    }
    return true;
}

// A final newline ends the last line and does not open an empty one: "a\n" and "a" both give one
// line, "a\n\n" gives two and an empty text gives none. firstDifference and appendExcerpt each
// handle the lost newline themselves.
std::vector<std::string> splitLines(const std::string& s)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < s.size()) {
        const std::size_t end = s.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(s.substr(start));
            break;
        }
        lines.push_back(s.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Decides which rules apply to a run: inside this range a program owes a path, outside it a
// refusal or, for SLOW, silence.
bool serves(int program, int n)
{
    return n >= 1 && n <= programCapacity[program];
}

std::string name(int program)
{
    return programNames[program];
}

// The name without "korvel-", as in the --colsplit ... options.
std::string shortName(int program)
{
    // 7 is the length of "korvel-", so "korvel-slow" gives "slow". Each entry in programNames has
    // to keep that prefix, or the option names change.
    return name(program).substr(7);
}

std::string howItEnded(const RunResult& run)
{
    if (!run.exited) return "killed by signal " + std::to_string(run.signal);
    return "exit status " + std::to_string(run.status);
}

// What is wrong with one program's run, judged by what that program alone
// must do for the task.
std::string checkRun(int program, const Task& task, const RunResult& run, PathSum* sum)
{
    // Serves both as the start of every fault text and as the prefix a refusing program must put
    // on its diagnostic.
    const std::string who = name(program) + ": ";
    if (serves(program, task.n)) {
        if (!run.exited || run.status != 0) return who + howItEnded(run) + " on an input it serves";
        if (!run.err.empty()) return who + "wrote to standard error on an input it serves";
        // sum is filled in only on this path and only when the output passes; in the other cases
        // the caller's value stays as it was.
        const std::string fault = checkOutput(run.out, task, sum);
        return fault.empty() ? "" : who + fault;
    }
    // SLOW has a rule of its own for an N it does not serve: exit status 0 with nothing on either
    // stream, where the other programs must report an error.
    if (program == SLOW) {
        if (!run.exited || run.status != 0) return who + howItEnded(run) + " where it must stay silent";
        if (!run.out.empty() || !run.err.empty()) {
            return who + "wrote output for an N outside 1.." + std::to_string(programCapacity[SLOW]);
        }
        return "";
    }
    // A refusal needs all three signs: exit status 1, empty standard output and a diagnostic that
    // begins with the program's name and a colon.
    if (!run.exited || run.status != 1) return who + howItEnded(run) + " on an N it must refuse";
    if (!run.out.empty()) return who + "wrote to standard output on an N it must refuse";
    if (run.err.rfind(who, 0) != 0) return who + "refused N without a diagnostic naming the program";
    return "";
}

// A block of text for the report, each line indented and cut at a sane
// length; a long text keeps its first and last lines.
void appendExcerpt(std::string& report, const std::string& text)
{
    constexpr std::size_t head = 8, tail = 3, width = 160;
    const std::vector<std::string> lines = splitLines(text);
    auto put = [&](const std::string& line) {
        report += "    | ";
        report += line.size() > width ? line.substr(0, width) + "..." : line;
        report += '\n';
    };
    // The extra 1 allows for the omission note: replacing a single line by a note would save
    // nothing. So 12 lines are shown in full, while 13 become 8, a note for 2 omitted lines, and
    // 3.
    if (lines.size() <= head + tail + 1) {
        for (const std::string& line : lines) put(line);
    } else {
        for (std::size_t k = 0; k < head; ++k) put(lines[k]);
        report += "    | ... (" + std::to_string(lines.size() - head - tail) + " lines omitted)\n";
        for (std::size_t k = lines.size() - tail; k < lines.size(); ++k) put(lines[k]);
    }
    // splitLines drops this detail, yet the outputs are compared byte for byte, so a missing
    // newline can be the whole disagreement.
    if (!text.empty() && text.back() != '\n') report += "    (no newline at the end)\n";
}

// ---- the command ------------------------------------------------------

struct Options {
    std::uint64_t seed = 1;
    std::uint64_t count = 300;
    int maxN = 1000;
    std::string bin;
    ProgramPaths paths;  // per-program overrides, empty when not given
    bool help = false;
};

// The section on inputs restates the rules of drawN, drawB and drawP, and the limits and defaults
// are written out as plain numbers. A change to any of them has to be made here as well.
constexpr const char* usage =
    "usage: korvel-crosscheck [--seed S] [--count C] [--max-n M] [--bin DIR]\n"
    "                         [--colsplit PATH] [--rowsplit PATH] [--dummy PATH] [--slow PATH]\n"
    "\n"
    "Runs korvel-colsplit, korvel-rowsplit, korvel-dummy and korvel-slow side by side\n"
    "on C random inputs \"N B P\" drawn from seed S and stops at the first input on\n"
    "which they disagree. They agree when each prints a path of 2N-1 cells from\n"
    "(1, 1) to (N, N) by single down or right steps whose weights add up to its sum\n"
    "line, all sums are equal, korvel-colsplit prints exactly what korvel-dummy\n"
    "prints and korvel-rowsplit exactly what korvel-slow prints; for N above 1000\n"
    "korvel-slow must print nothing and exit 0.\n"
    "\n"
    "  --seed S      seed of the std::mt19937_64 that draws the inputs (default 1)\n"
    "  --count C     number of inputs, at least 1 (default 300)\n"
    "  --max-n M     largest N drawn, 1..10000 (default 1000)\n"
    "  --bin DIR     directory holding the four programs (default: the directory of\n"
    "                this executable, where cmake --install puts them all)\n"
    "  --colsplit PATH, --rowsplit PATH, --dummy PATH, --slow PATH\n"
    "                one program's path, overriding --bin (a build tree keeps each\n"
    "                program in its own folder: build/colsplit/korvel-colsplit, ...)\n"
    "  --help        print this text\n"
    "\n"
    "Inputs: every draw takes the next 64-bit output g of the generator, and\n"
    "below(m) = g mod m. Per input N, then B, then P:\n"
    "  N: r = below(100); r < 10: 1 + below(min(8, M)); r < 97: 1 + below(min(200, M));\n"
    "     otherwise 201 + below(1 + below(M - 200)) (1 + below(min(200, M)) when\n"
    "     M <= 200)\n"
    "  B: r = below(16); r = 0..4: 0, 1, -1, -2147483648, 2147483647;\n"
    "     r = 5..7: below(2001) - 1000; otherwise the top 32 bits of g as a signed\n"
    "     32-bit integer\n"
    "  P: r = below(16); r = 0..7: 1, -1, 2, -2, 3, 4, 5, 7; r = 8, 9: -2147483648,\n"
    "     2147483647; r = 10: 2 + below(30); r = 11: -2 - below(30); otherwise the top\n"
    "     32 bits of g as a signed 32-bit integer, 1 in place of 0\n"
    "\n"
    "Exit status: 0 every input agreed; 1 a disagreement (the input, command lines\n"
    "that reproduce it and what each program printed are written to standard\n"
    "output); 2 bad arguments or a program that cannot be run.\n";

// Accepts digits only, with no sign or blank in front. from_chars reports a number beyond 64 bits
// through ec, and the comparison with end refuses trailing text such as "300x".
bool parseUnsigned(const std::string& text, std::uint64_t& value)
{
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return false;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc{} && ptr == end;
}

// Fills options from the arguments; returns an empty string or what is wrong.
std::string parseArguments(const std::vector<std::string>& args, Options& options)
{
    for (std::size_t k = 0; k < args.size(); ++k) {
        std::string flag = args[k];
        std::string value;
        bool hasValue = false;
        if (flag == "--help" || flag == "-h") {
            // Parsing goes on after the help flag, so a bad argument later on the line still wins
            // and gives status 2.
            options.help = true;
            continue;
        }
        // Splits "--seed=5" into "--seed" and "5". Only the first equals sign counts, so a path
        // may contain others.
        if (const std::size_t eq = flag.find('='); flag.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = flag.substr(eq + 1);
            flag = flag.substr(0, eq);
            hasValue = true;
        }
        // Stays -1 unless the flag names a program; the last branch below relies on it being a
        // valid index by then.
        int program = -1;
        for (int q = 0; q < PROGRAM_COUNT; ++q) {
            if (flag == "--" + shortName(q)) program = q;
        }
        // Unknown flags are turned away before a value is taken, so the message names the flag and
        // not whatever follows it.
        if (flag != "--seed" && flag != "--count" && flag != "--max-n" && flag != "--bin" && program < 0) {
            return "unknown argument '" + args[k] + "'";
        }
        if (!hasValue) {
            if (k + 1 >= args.size()) return flag + " needs a value";
            // The next argument is taken as it stands, even if it looks like a flag: in "--bin
            // --help" the directory is "--help".
            value = args[++k];
        }
        std::uint64_t number = 0;
        if (flag == "--seed") {
            if (!parseUnsigned(value, number)) return "--seed takes an unsigned 64-bit integer, not '" + value + "'";
            options.seed = number;
        } else if (flag == "--count") {
            if (!parseUnsigned(value, number) || number == 0) {
                return "--count takes a positive integer, not '" + value + "'";
            }
            options.count = number;
        } else if (flag == "--max-n") {
            if (!parseUnsigned(value, number) || number < 1 || number > MAX_DRAWN_N) {
                return "--max-n takes an integer in 1.." + std::to_string(MAX_DRAWN_N) + ", not '" + value + "'";
            }
            options.maxN = static_cast<int>(number);
        } else if (value.empty()) {
            // Only --bin and the program paths get this far. An empty path must not be stored,
            // because an empty string means "not given" in Options.
            return flag + " needs a non-empty path";
        } else if (flag == "--bin") {
            options.bin = value;
        } else {
            options.paths[program] = value;
        }
    }
    return "";
}

} // namespace

// N, B and P come from one generator in this order, and each takes a varying number of draws.
// Reordering them, or adding a draw anywhere, changes every later input of a given seed.
Task drawTask(std::mt19937_64& gen, int maxN)
{
    Task t{};
    t.n = drawN(gen, maxN);
    t.b = drawB(gen);
    t.p = drawP(gen);
    return t;
}

// Gives the same sequence that crosscheckMain works through for the same seed and maxN. count only
// sets where it stops, so a shorter list is a prefix of a longer one.
std::vector<Task> generateTasks(std::uint64_t seed, std::uint64_t count, int maxN)
{
    std::mt19937_64 gen(seed);
    std::vector<Task> tasks;
    for (std::uint64_t k = 0; k < count; ++k) {
        tasks.push_back(drawTask(gen, maxN));
    }
    return tasks;
}

// One line such as "5 -1 7" with its newline; describeRuns strips that newline again.
std::string taskInput(const Task& task)
{
    return std::to_string(task.n) + " " + std::to_string(task.b) + " " + std::to_string(task.p) + "\n";
}

// Starts all commands at once, gives each the same input and collects what they write. The results
// stand in the order of commands, and the call returns only after every child has ended. It throws
// when a pipe, a fork or poll fails.
std::vector<RunResult> runCommands(const std::vector<std::vector<std::string>>& commands, const std::string& input)
{
    // A child that exits without reading its input must not kill us.
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<Child> children(commands.size());
    std::vector<RunResult> runs(commands.size());
    for (std::size_t c = 0; c < commands.size(); ++c) {
        int in[2], out[2], err[2];
        makePipe(in);
        makePipe(out);
        makePipe(err);
        const pid_t pid = fork();
        if (pid < 0) {
            throw std::runtime_error(std::string("fork failed: ") + std::strerror(errno));
        }
        if (pid == 0) {
            execChild(commands[c], in[0], out[1], err[1]);
        }
        // The parent must drop its copies of the child's ends. If it kept a write end of out or
        // err, the reads below would never see end of file and the loop would not finish.
        close(in[0]);
        close(out[1]);
        close(err[1]);
        children[c] = Child{pid, in[1], out[0], err[0], 0};
        // With nothing to send, the child sees end of file on its standard input at once.
        if (input.empty()) closeFd(children[c].in);
    }

    // Feed every input and drain every output together, so that no pipe
    // that fills up can stall a child while we wait on another.
    char buffer[65536];
    for (;;) {
        // Rebuilt on each round from the ends still open, with owner running parallel to fds to
        // lead from a poll entry back to its child and stream.
        std::vector<pollfd> fds;
        std::vector<std::pair<std::size_t, int>> owner;  // child, 0 in / 1 out / 2 err
        for (std::size_t c = 0; c < children.size(); ++c) {
            const int ends[3] = {children[c].in, children[c].out, children[c].err};
            for (int e = 0; e < 3; ++e) {
                if (ends[e] < 0) continue;
                fds.push_back({ends[e], static_cast<short>(e == 0 ? POLLOUT : POLLIN), 0});
                owner.emplace_back(c, e);
            }
        }
        // Every end has been closed, so all input is delivered or given up and all output has been
        // read to its end.
        if (fds.empty()) break;
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error(std::string("poll failed: ") + std::strerror(errno));
        }
        for (std::size_t k = 0; k < fds.size(); ++k) {
            // Any event counts, not just the one asked for: a hang-up or an error is settled by
            // the read or write below, which then fails or reports end of file and closes the end.
            if (fds[k].revents == 0) continue;
            Child& child = children[owner[k].first];
            if (owner[k].second == 0) {
                const ssize_t n = write(child.in, input.data() + child.written, input.size() - child.written);
                if (n > 0) child.written += static_cast<std::size_t>(n);
                // Closing after the last byte is what tells the child that its input is complete.
                // The same close covers a child that went away early, where write fails with
                // EPIPE.
                if ((n < 0 && errno != EINTR && errno != EAGAIN) || child.written == input.size()) closeFd(child.in);
                continue;
            }
            int& fd = owner[k].second == 1 ? child.out : child.err;
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n > 0) {
                RunResult& run = runs[owner[k].first];
                (owner[k].second == 1 ? run.out : run.err).append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                // A read of 0 bytes means that no process holds the write end any more.
                // Interrupted reads are left for the next round.
                closeFd(fd);
            }
        }
    }

    // Reaping comes after the draining: a child blocked on a full output pipe would never exit if
    // it were waited for first.
    for (std::size_t c = 0; c < children.size(); ++c) {
        int status = 0;
        while (waitpid(children[c].pid, &status, 0) < 0 && errno == EINTR) {
        }
        // A run that ends by a signal keeps exited unset and records the signal, which is how
        // howItEnded tells the two endings apart.
        if (WIFEXITED(status)) {
            runs[c].exited = true;
            runs[c].status = WEXITSTATUS(status);
        } else if (WIFSIGNALED(status)) {
            runs[c].signal = WTERMSIG(status);
        }
    }
    return runs;
}

ProgramRuns runPrograms(const ProgramPaths& paths, const Task& task)
{
    std::vector<std::vector<std::string>> commands;
    // Each command is the bare path without arguments, since the programs read their task from
    // standard input. The order of paths carries over to the runs, so both share the program
    // index.
    for (const std::string& path : paths) commands.push_back({path});
    const std::vector<RunResult> runs = runCommands(commands, taskInput(task));
    ProgramRuns result;
    std::copy(runs.begin(), runs.end(), result.begin());
    return result;
}

// Judges one output without knowing the best sum: it proves that the path is legal and adds up to
// its own sum line. Whether that sum is the best shows only when findDisagreement compares the
// programs. *sumOut is written on success only, and sumOut may be null.
std::string checkOutput(const std::string& output, const Task& task, PathSum* sumOut)
{
    const int n = task.n;
    std::size_t at = 0;
    std::int64_t sum = 0;
    // The order of the tests matters: readNumber moves at to the character after the digits, the
    // size test guards the access, and the comparison steps over the newline.
    if (!readNumber(output, at, sum) || at >= output.size() || output[at++] != '\n') {
        return "no sum line";
    }
    // Invariant: prev is the cell on the line before, total the weights of
    // the cells read so far.
    Cell prev{0, 0};
    PathSum total = 0;
    std::int64_t cells = 0;
    while (at < output.size()) {
        const std::string line = std::to_string(cells + 2);
        std::int64_t r = 0, c = 0;
        if (!readNumber(output, at, r) || at >= output.size() || output[at++] != ' ' || !readNumber(output, at, c) ||
            at >= output.size() || output[at++] != '\n') {
            return "malformed line " + line;
        }
        // Has to come before the casts below: r and c are 64-bit here, and only values within 1..n
        // are sure to fit an int.
        if (r < 1 || r > n || c < 1 || c > n) return "line " + line + " holds a cell outside the grid";
        const Cell cell{static_cast<int>(r), static_cast<int>(c)};
        if (cells == 0 && (cell.row != 1 || cell.col != 1)) return "the path does not start at (1, 1)";
        if (cells > 0) {
            const int dr = cell.row - prev.row, dc = cell.col - prev.col;
            if (!((dr == 1 && dc == 0) || (dr == 0 && dc == 1))) {
                return "line " + line + " is not a single down or right step";
            }
        }
        total += F(cell.row, cell.col, task.b, task.p);
        prev = cell;
        ++cells;
    }
    // The count also proves that the path ends at (n, n). Each step raises row plus column by 1
    // from 2, so 2n-1 cells end at a total of 2n, and with both at most n both must be n. For n =
    // 3, 5 cells take 4 steps to a total of 6, which is (3, 3).
    if (cells != 2 * std::int64_t{n} - 1) {
        return "expected " + std::to_string(2 * std::int64_t{n} - 1) + " cell lines, got " + std::to_string(cells);
    }
    if (total != sum) {
        return "the path's weights add up to " + std::to_string(total) + ", its sum line says " + std::to_string(sum);
    }
    if (sumOut) *sumOut = sum;
    return "";
}

std::string firstDifference(const std::string& a, const std::string& b)
{
    if (a == b) return "";
    const std::vector<std::string> la = splitLines(a), lb = splitLines(b);
    std::size_t k = 0;
    while (k < la.size() && k < lb.size() && la[k] == lb[k]) ++k;
    auto show = [](const std::vector<std::string>& lines, std::size_t k) {
        return k < lines.size() ? "\"" + lines[k] + "\"" : std::string("nothing");
    };
    // The bytes differ though all lines match, so only the newline dropped by splitLines can be
    // the difference, as with "a\n" and "a".
    if (k == la.size() && k == lb.size()) return "they differ only in the newline at the end";
    return "first difference at line " + std::to_string(k + 1) + ": " + show(la, k) + " against " + show(lb, k);
}

// Goes from the most specific fault to the most general: first each program alone, then the sums,
// then the exact bytes. The later stages rely on every run having passed checkRun.
std::string findDisagreement(const Task& task, const ProgramRuns& runs)
{
    std::array<PathSum, PROGRAM_COUNT> sums{};
    for (int q = 0; q < PROGRAM_COUNT; ++q) {
        const std::string fault = checkRun(q, task, runs[q], &sums[q]);
        if (!fault.empty()) return fault;
    }
    int first = -1;
    for (int q = 0; q < PROGRAM_COUNT; ++q) {
        // A program that does not serve this N has no sum; its entry is still 0 and must stay out
        // of the comparison.
        if (!serves(q, task.n)) continue;
        if (first < 0) {
            first = q;
        } else if (sums[q] != sums[first]) {
            return "best sums differ: " + name(first) + " prints " + std::to_string(sums[first]) + ", " + name(q) +
                   " prints " + std::to_string(sums[q]);
        }
    }
    // Each pair follows the same tie rule, so their outputs are the same bytes.
    for (const auto& [x, y] : {std::pair{COLSPLIT, DUMMY}, std::pair{ROWSPLIT, SLOW}}) {
        // Both must serve N, otherwise the output of a real run would be held against the empty
        // output of a refusal or a silent exit.
        if (serves(x, task.n) && serves(y, task.n) && runs[x].out != runs[y].out) {
            return name(x) + " and " + name(y) + " print different paths: " +
                   firstDifference(runs[x].out, runs[y].out);
        }
    }
    return "";
}

std::string describeRuns(const Task& task, const ProgramPaths& paths, const ProgramRuns& runs)
{
    std::string input = taskInput(task);
    // echo adds the newline itself, so the command line carries the input without it.
    input.pop_back();
    std::string report = "reproduce with:\n";
    for (int q = 0; q < PROGRAM_COUNT; ++q) {
        const std::string& path = paths[q];
        report += "  echo \"" + input + "\" | " + path;
        // A path given by option may run another file; say which role it has.
        const std::size_t slash = path.rfind('/');
        // For a path such as "build/slow/korvel-slow" the file name already tells the role;
        // "/tmp/x" in the same place gets "# as korvel-slow" behind it. The shell takes that as a
        // comment, so the line can still be pasted.
        if (path.substr(slash == std::string::npos ? 0 : slash + 1) != name(q)) report += "  # as " + name(q);
        report += "\n";
    }
    report += "what each program printed:\n";
    for (int q = 0; q < PROGRAM_COUNT; ++q) {
        const std::size_t lines = splitLines(runs[q].out).size();
        report += "  " + name(q) + ": " + howItEnded(runs[q]) + ", " + std::to_string(lines) + " line" +
                  (lines == 1 ? "" : "s") + " on standard output" + (runs[q].out.empty() ? "" : ":") + "\n";
        appendExcerpt(report, runs[q].out);
        if (!runs[q].err.empty()) {
            report += "  and on standard error:\n";
            appendExcerpt(report, runs[q].err);
        }
    }
    return report;
}

int crosscheckMain(const std::vector<std::string>& args, const std::string& selfDirectory, std::ostream& out,
                   std::ostream& err)
{
    Options options;
    if (const std::string problem = parseArguments(args, options); !problem.empty()) {
        err << "korvel-crosscheck: " << problem << "\n" << usage;
        return 2;
    }
    if (options.help) {
        out << usage;
        return 0;
    }
    // The precedence is a program's own path, then --bin, then selfDirectory. An empty dir matters
    // only if some program has no path of its own.
    const std::string dir = options.bin.empty() ? selfDirectory : options.bin;
    ProgramPaths paths;
    for (int q = 0; q < PROGRAM_COUNT; ++q) {
        if (!options.paths[q].empty()) {
            paths[q] = options.paths[q];
        } else if (!dir.empty()) {
            paths[q] = dir + "/" + name(q);
        } else {
            err << "korvel-crosscheck: cannot tell where " << name(q) << " is: give --bin DIR or --"
                << shortName(q) << " PATH\n";
            return 2;
        }
        // Checked before any input runs, so that a missing program gives status 2. Found later, it
        // would show up as exit status 127 and be reported as a disagreement.
        if (access(paths[q].c_str(), X_OK) != 0) {
            err << "korvel-crosscheck: cannot run " << name(q) << " as " << paths[q] << ": " << std::strerror(errno)
                << " (give --bin DIR or --" << shortName(q) << " PATH)\n";
            return 2;
        }
    }

    // One generator serves the whole run, and tasks are drawn one at a time, so even a very large
    // count takes no memory for tasks not yet run.
    std::mt19937_64 gen(options.seed);
    try {
        for (std::uint64_t k = 0; k < options.count; ++k) {
            const Task task = drawTask(gen, options.maxN);
            const ProgramRuns runs = runPrograms(paths, task);
            const std::string fault = findDisagreement(task, runs);
            if (!fault.empty()) {
                out << "korvel-crosscheck: disagreement on input " << k + 1 << " of " << options.count << " (seed "
                    << options.seed << ", max-n " << options.maxN << "): " << fault << "\n"
                    << describeRuns(task, paths, runs) << std::flush;
                // The report names the seed, the input's position and max-n because all three are
                // needed to draw the same input again.
                return 1;
            }
        }
    } catch (const std::exception& e) {
        err << "korvel-crosscheck: " << e.what() << "\n";
        return 2;
    }
    out << "korvel-crosscheck: " << options.count << " input" << (options.count == 1 ? "" : "s") << " agreed (seed "
        << options.seed << ")\n";
    return 0;
}

std::string ownDirectory()
{
    char buffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return "";
    // readlink does not terminate the text, so the string is built from the length it returned.
    const std::string path(buffer, static_cast<std::size_t>(n));
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return "";
    // An executable directly under the root would otherwise give an empty string, which callers
    // take to mean that the directory is unknown.
    return slash == 0 ? "/" : path.substr(0, slash);
}
