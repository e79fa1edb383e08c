#include "core/command_line.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/task.h"
#include "korvel/version.h"

namespace {

bool isHelp(const char* argument)
{
    return std::strcmp(argument, "-h") == 0 || std::strcmp(argument, "--help") == 0;
}

bool isVersion(const char* argument)
{
    return std::strcmp(argument, "--version") == 0;
}

// Only a program with sweep kernels knows the argument; the others refuse it
// as they refuse any other.
bool isKernelList(const ProgramInfo& program, const char* argument)
{
    return program.listKernels != nullptr && std::strcmp(argument, "--list-kernels") == 0;
}

// Writes text in lines of at most 72 columns, broken at blanks, the first
// line after first and the others after rest.
void writeWrapped(const std::string& text, const char* first, const char* rest)
{
    std::string line = first;
    const std::size_t indent = std::strlen(rest);
    std::size_t start = 0;
    bool empty = true; // no word on the line yet
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        end = end == std::string::npos ? text.size() : end;
        const std::string word = text.substr(start, end - start);
        if (!empty && line.size() + 1 + word.size() > 72) {
            std::printf("%s\n", line.c_str());
            line.assign(indent, ' ');
            empty = true;
        }
        line += empty ? word : " " + word;
        empty = false;
        start = end + 1;
    }
    std::printf("%s\n", line.c_str());
}

// Why a run can end with exit status 1: what every program has, and what
// this one adds.
std::string failures(const ProgramInfo& program)
{
    std::string reasons[5];
    int count = 0;
    reasons[count++] = std::string("the input was refused (not three signed 32-bit integers") +
                       (program.quietOutsideRange ? "" : ", N outside the range") + ", P = 0)";
    if (program.otherFailure != nullptr) {
        reasons[count++] = program.otherFailure;
    }
    reasons[count++] = "standard input could not be read";
    reasons[count++] = "the answer could not be written";
    if (program.readEnvironment != nullptr) {
        reasons[count++] = "an environment variable has a bad value";
    }
    std::string text;
    for (int k = 0; k < count; ++k) {
        text += (k == 0 ? "" : k == count - 1 ? ", or " : ", ") + reasons[k];
    }
    return text + "; one line on standard error says which";
}

// Runs that work as written, with the program on the PATH: the example
// input, the largest grid the program serves, and for the programs that
// read them the KORVEL_ variables.
void writeExamples(const ProgramInfo& program)
{
    std::printf("\nExamples:\n"
                "  echo \"3 1 4\" | %s\n"
                "                the 3 x 3 grid of B = 1, P = 4: the sum 11, then five cells\n",
                program.name);
    if (program.readEnvironment == nullptr) {
        std::printf("  echo \"%d -7 3\" | %s > path.txt\n"
                    "                the largest grid it serves, the answer into path.txt\n",
                    program.maxN, program.name);
        return;
    }
    std::printf("  echo \"%d 5 1000000007\" | KORVEL_THREADS=all %s > path.txt\n"
                "                the largest grid, on one thread per CPU it may use\n"
                "  echo \"4096 -7 3\" | KORVEL_SWEEP_KERNEL=portable %s > path.txt\n"
                "                the one-cell kernel, whose answer every kernel prints\n",
                program.maxN, program.name, program.name);
    if (program.listKernels != nullptr) {
        std::printf("  %s --list-kernels\n"
                    "                the kernels this CPU runs\n",
                    program.name);
    }
}

// The usage in the shape that man page generators read: the usage line, a
// description, then sections headed by a line that ends in a colon.
void writeUsage(const ProgramInfo& program)
{
    std::printf("Usage: %s [OPTION]...\n"
                "\n"
                "Reads three integers N B P from standard input. They define an N x N grid\n"
                "whose cell (i, j) weighs ((i*B) XOR ((j+1)*B)) rem P. Writes the largest\n"
                "weight sum of a path from (1, 1) to (N, N) that moves only down or right,\n"
                "then the 2N-1 cells of one such path, one \"row column\" line each.\n"
                "\n"
                "  N       %s\n"
                "  B, P    signed 32-bit integers, P nonzero\n"
                "  Ties    %s\n"
                "  Output  %s\n"
                "\n"
                "Options:\n",
                program.name, program.range, program.ties, program.output);
    // The descriptions start in one column, two blanks after the longest
    // option this program has.
    const bool kernels = program.listKernels != nullptr;
    const int width = kernels ? 18 : 13;
    std::printf("  %-*s  print this help and exit\n", width, "-h, --help");
    std::printf("  %-*s  print the version and exit\n", width, "    --version");
    if (kernels) {
        writeWrapped("print the sweep kernels this build and CPU can run, one a line as KORVEL_SWEEP_KERNEL "
                     "names them, and exit",
                     "      --list-kernels  ", "                      ");
    }
    std::fputs("\nEnvironment:\n", stdout);
    if (program.readEnvironment != nullptr) {
        std::printf("  KORVEL_SWEEP_KERNEL  auto (the default, also when unset or empty),\n"
                    "                       plain, portable, avx2 or avx512: the sweep kernel;\n"
                    "                       every kernel gives the same output, and one this\n"
                    "                       CPU cannot run is refused\n"
                    "  KORVEL_THREADS       1 (the default, also when unset or empty), a\n"
                    "                       positive number of threads (at most %d start),\n"
                    "                       or all: one per CPU it may run on; every count\n"
                    "                       gives the same output, and any other value is\n"
                    "                       refused\n",
                    program.maxThreads);
    } else {
        std::fputs("  none is read\n", stdout);
    }
    std::fputs("\nExit status:\n", stdout);
    if (program.quietOutsideRange) {
        std::printf("  0  the answer was written in full, or N was outside 1 .. %d\n", program.maxN);
    } else {
        std::fputs("  0  the answer was written in full\n", stdout);
    }
    writeWrapped(failures(program), "  1  ", "     ");
    const char* const others = kernels ? "-h, --help, --version or --list-kernels" : "-h, --help or --version";
    writeWrapped(std::string("an argument other than ") + others + "; nothing is read", "  2  ", "     ");
    writeExamples(program);
}

} // namespace

int handleArguments(const ProgramInfo& program, int argc, char** argv)
{
    // Every argument is looked at before any is acted on, so that a typo
    // next to --help is still reported rather than hidden by the usage.
    const char* request = nullptr;
    for (int k = 1; k < argc; ++k) {
        if (!isHelp(argv[k]) && !isVersion(argv[k]) && !isKernelList(program, argv[k])) {
            std::fprintf(stderr, "%s: unexpected argument '%s'; try '%s --help'\n", program.name, argv[k],
                         program.name);
            return 2;
        }
        if (request == nullptr) {
            request = argv[k];
        }
    }
    if (request == nullptr) {
        return -1;
    }
    if (isHelp(request)) {
        writeUsage(program);
    } else if (isVersion(request)) {
        std::printf("%s %s\n", program.name, KORVEL_VERSION);
    } else {
        program.listKernels();
    }
    return finishOutput(program.name);
}

int runProgram(const ProgramInfo& program, int argc, char** argv)
{
    if (const int status = handleArguments(program, argc, argv); status >= 0) {
        return status;
    }
    int threads = 1;
    if (program.readEnvironment != nullptr && !program.readEnvironment(program.name, threads)) {
        return 1;
    }
    if (!readTask(program.name, program.reader)) {
        return 1;
    }
    // The quiet guard is an answer, not an error, and it comes before the
    // modulus is looked at: an out-of-range N computes nothing.
    if (program.quietOutsideRange && (N < 1 || N > program.maxN)) {
        return 0;
    }
    if (!admitTask(program.name, program.maxN) || !program.solve(program.name, threads)) {
        return 1;
    }
    program.write();
    return finishOutput(program.name);
}
