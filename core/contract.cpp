#include "core/contract.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "core/task.h"

namespace {

// errno of the first failed write; 0 while none has failed.
int firstWriteError = 0;

// One "%d" conversion. Digits past the 32-bit range are still consumed, as
// scanf would, but the conversion counts as failed.
bool scanInt(std::FILE* in, int& value)
{
    int c = std::getc(in);
    while (c != EOF && std::isspace(static_cast<unsigned char>(c))) {
        c = std::getc(in);
    }
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        c = std::getc(in);
    }
    if (c == EOF || !std::isdigit(static_cast<unsigned char>(c))) {
        if (c != EOF) {
            std::ungetc(c, in);
        }
        return false;
    }
    // Invariant: magnitude holds the digits read so far while it is at most
    // limit; past it only the overflow flag matters.
    const std::int64_t limit = negative ? std::int64_t{1} << 31 : (std::int64_t{1} << 31) - 1;
    std::int64_t magnitude = 0;
    bool overflow = false;
    while (c != EOF && std::isdigit(static_cast<unsigned char>(c))) {
        if (!overflow) {
            magnitude = magnitude * 10 + (c - '0');
            overflow = magnitude > limit;
        }
        c = std::getc(in);
    }
    if (c != EOF) {
        std::ungetc(c, in);
    }
    if (overflow) {
        return false;
    }
    value = static_cast<int>(negative ? -magnitude : magnitude);
    return true;
}

} // namespace

bool scanTriple(std::FILE* in, int& first, int& second, int& third)
{
    return scanInt(in, first) && scanInt(in, second) && scanInt(in, third);
}

void reportBadRead(const char* program, const char* test, const char* function)
{
    std::fprintf(stderr,
                 "%s: %s: failed test `%s': the input must begin with three integers N B P,"
                 " each in the signed 32-bit range\n",
                 program, function, test);
}

bool scanfReader()
{
    return scanTriple(stdin, N, B, P);
}

bool readTask(const char* program, TaskReader reader)
{
    errno = 0;
    if (reader()) {
        return true;
    }
    // std::cin stays synchronised with stdio, so a failed read(2) under
    // either reader leaves its mark on stdin's error indicator, and nothing
    // has run since that could have changed errno.
    if (std::ferror(stdin)) {
        const int code = errno;
        std::fprintf(stderr, "%s: reading standard input failed%s%s\n", program, code ? ": " : "",
                     code ? std::strerror(code) : "");
        return false;
    }
    if (reader == scanfReader) {
        reportBadRead(program, "scanf(\"%d %d %d\", &N, &B, &P) == 3", "int main()");
    } else {
        reportBadRead(program, "std::cin >> N >> B >> P", "int main()");
    }
    return false;
}

bool admitTask(const char* program, int maxN)
{
    if (N < 1 || N > maxN) {
        std::fprintf(stderr, "%s: N = %d is outside the admitted range 1..%d\n", program, N, maxN);
        return false;
    }
    if (P == 0) {
        std::fprintf(stderr, "%s: P = 0 is not admitted: P must be a nonzero signed 32-bit integer\n", program);
        return false;
    }
    return true;
}

void writeOut(const char* data, std::size_t n)
{
    errno = 0;
    if (std::fwrite(data, 1, n, stdout) != n) {
        recordWriteFailure();
    }
}

void recordWriteFailure()
{
    if (firstWriteError == 0) {
        firstWriteError = errno;
    }
}

int finishOutput(const char* program)
{
    errno = 0;
    const bool flushFailed = std::fflush(stdout) != 0;
    if (flushFailed || std::ferror(stdout)) {
        const int code = firstWriteError != 0 ? firstWriteError : errno;
        std::fprintf(stderr, "%s: writing standard output failed%s%s\n", program, code ? ": " : "",
                     code ? std::strerror(code) : "");
        return 1;
    }
    return 0;
}
