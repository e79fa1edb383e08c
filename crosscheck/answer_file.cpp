#include "crosscheck/answer_file.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::string cannotRead(const std::string& path, int error)
{
    return "cannot read " + fileName(path) + ": " + std::strerror(error);
}

std::string secondsText(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

// A file read under a deadline. It is opened without blocking, so that a
// FIFO nobody has opened for writing yet does not hold the open, and each
// read waits in poll, which on Linux does not report a FIFO's end before
// a writer has come: read alone would take "no writer yet" for the end.
struct TimedFile {
    int fd = -1;
    Clock::time_point deadline;
    int error = 0;     // errno of a failed open, poll or read
    bool late = false; // the deadline passed with nothing to read
};

TimedFile openTimed(const std::string& path, double timeoutSeconds)
{
    TimedFile file;
    file.deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeoutSeconds));
    // The one place where "-" becomes standard input: a copy of descriptor
    // 0, which the caller closes as it closes a file. It keeps its flags,
    // since O_NONBLOCK set on the copy would be set on the file description
    // it shares with the caller's standard input; poll before each read
    // keeps the read from blocking all the same.
    file.fd = path == "-" ? fcntl(0, F_DUPFD_CLOEXEC, 0) : open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file.fd < 0) {
        file.error = errno;
    }
    return file;
}

// Reads what is there, waiting for it until the deadline: the bytes read,
// 0 at the end of the file, -1 on an error or past the deadline.
ssize_t readSome(TimedFile& file, char* data, std::size_t size)
{
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(file.deadline - Clock::now()).count();
        if (left <= 0) {
            file.late = true;
            return -1;
        }
        pollfd ready{file.fd, POLLIN, 0};
        const int got = poll(&ready, 1, static_cast<int>(std::min<long long>(left, INT_MAX)));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            file.error = errno;
            return -1;
        }
        if (got == 0) {
            continue;
        }
        const ssize_t n = read(file.fd, data, size);
        if (n >= 0) {
            return n;
        }
        if (errno == EINTR || errno == EAGAIN) {
            continue;
        }
        file.error = errno;
        return -1;
    }
}

// Why a file could not be read to where it had to be.
std::string readFault(const std::string& path, const TimedFile& file, double timeoutSeconds, const char* wanted)
{
    if (!file.late) {
        return cannotRead(path, file.error);
    }
    return "cannot read " + fileName(path) + ": " + wanted + " within the timeout of " + secondsText(timeoutSeconds) +
           " s";
}

// The bytes of a file one at a time, a block read at a time.
struct ByteReader {
    TimedFile& file;
    char block[4096] = {};
    std::size_t at = 0;
    std::size_t size = 0;
    int pushed = -1; // a byte looked at and put back, or -1
};

// The next byte as an unsigned char; -1 at the end of the file, -2 when it
// cannot be read.
int nextByte(ByteReader& r)
{
    if (r.pushed >= 0) {
        const int c = r.pushed;
        r.pushed = -1;
        return c;
    }
    if (r.at == r.size) {
        const ssize_t n = readSome(r.file, r.block, sizeof r.block);
        if (n <= 0) {
            return n == 0 ? -1 : -2;
        }
        r.at = 0;
        r.size = static_cast<std::size_t>(n);
    }
    return static_cast<unsigned char>(r.block[r.at++]);
}

bool isSpace(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(int c)
{
    return c >= '0' && c <= '9';
}

// One integer as the programs read it (core/contract.h, scanTriple, and
// the stream extraction of the others, which agree): white space, an
// optional sign, decimal digits up to the first byte that is none, which is
// left unread, and the signed 32-bit range. Returns 1 when one was read, 0
// when the file holds none there, -1 when it cannot be read that far.
int readInt(ByteReader& r, int& value)
{
    int c = nextByte(r);
    while (isSpace(c)) {
        c = nextByte(r);
    }
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        c = nextByte(r);
    }
    if (c == -2) {
        return -1;
    }
    if (!isDigit(c)) {
        return 0;
    }
    // Invariant: magnitude holds the digits read so far, at most limit;
    // one more past it already decides the read, whatever follows.
    const std::int64_t limit = negative ? std::int64_t{1} << 31 : (std::int64_t{1} << 31) - 1;
    std::int64_t magnitude = 0;
    while (isDigit(c)) {
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > limit) {
            return 0;
        }
        c = nextByte(r);
    }
    if (c == -2) {
        return -1;
    }
    if (c >= 0) {
        r.pushed = c;
    }
    value = static_cast<int>(negative ? -magnitude : magnitude);
    return 1;
}

} // namespace

std::string fileName(const std::string& path)
{
    return path == "-" ? "standard input" : path;
}

std::string readTaskFile(const std::string& path, int maxN, double timeoutSeconds, Task& task)
{
    TimedFile file = openTimed(path, timeoutSeconds);
    if (file.fd < 0) {
        return cannotRead(path, file.error);
    }
    ByteReader reader{file};
    int got = 1;
    for (int* value : {&task.n, &task.b, &task.p}) {
        if (got == 1) {
            got = readInt(reader, *value);
        }
    }
    close(file.fd);
    if (got < 0) {
        return readFault(path, file, timeoutSeconds, "no three integers came");
    }
    if (got == 0) {
        return fileName(path) + ": not an input of three integers \"N B P\"";
    }
    if (task.n < 1 || task.n > maxN) {
        return fileName(path) + ": N = " + std::to_string(task.n) + " is outside 1.." + std::to_string(maxN);
    }
    if (task.p == 0) {
        return fileName(path) + ": P = 0 leaves the weights undefined";
    }
    return "";
}

std::string streamAnswerFile(const std::string& path, double timeoutSeconds, AnswerReader& reader)
{
    TimedFile file = openTimed(path, timeoutSeconds);
    if (file.fd < 0) {
        return cannotRead(path, file.error);
    }
    std::vector<char> block(1 << 16);
    // Invariant: every block read so far went to the reader, which has no
    // fault yet.
    ssize_t got = 0;
    do {
        got = readSome(file, block.data(), block.size());
        if (got > 0) {
            feedAnswer(reader, block.data(), static_cast<std::size_t>(got));
        }
    } while (got > 0 && reader.fault.what == AnswerBreak::NONE);
    close(file.fd);
    if (got < 0) {
        return readFault(path, file, timeoutSeconds, "it did not end");
    }
    finishAnswer(reader);
    return "";
}
