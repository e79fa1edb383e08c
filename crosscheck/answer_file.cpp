#include "crosscheck/answer_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

std::string cannotRead(const std::string& path, int error)
{
    return "cannot read " + fileName(path) + ": " + std::strerror(error);
}

// The one place where "-" becomes standard input: a copy of descriptor 0,
// which the caller closes as it closes a file.
int openForReading(const std::string& path)
{
    return path == "-" ? fcntl(0, F_DUPFD_CLOEXEC, 0) : open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

// Reads up to size bytes, fewer only at the end of the file; -1 on an error.
ssize_t readBlock(int fd, char* data, std::size_t size)
{
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = read(fd, data + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

bool parseInt(std::string_view word, long long lowest, long long highest, int& value)
{
    // A plus sign as the programs' formatted read takes it; from_chars
    // takes only the minus.
    if (!word.empty() && word[0] == '+') {
        word.remove_prefix(1);
        if (word.empty() || !std::isdigit(static_cast<unsigned char>(word[0]))) return false;
    }
    long long v = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
    if (ec != std::errc{} || end != word.data() + word.size() || v < lowest || v > highest) return false;
    value = static_cast<int>(v);
    return true;
}

} // namespace

std::string fileName(const std::string& path)
{
    return path == "-" ? "standard input" : path;
}

std::string readTaskFile(const std::string& path, int maxN, Task& task)
{
    const int fd = openForReading(path);
    if (fd < 0) return cannotRead(path, errno);
    // Three integers of 32 bits need a few dozen bytes; more than this much
    // is not an input, however it goes on.
    char text[4096];
    const ssize_t got = readBlock(fd, text, sizeof text);
    const int error = errno;
    close(fd);
    if (got < 0) return cannotRead(path, error);
    const std::string notInput = fileName(path) + ": not an input of three integers \"N B P\"";
    if (got == static_cast<ssize_t>(sizeof text)) return notInput;
    std::vector<std::string_view> words;
    const std::string_view all(text, static_cast<std::size_t>(got));
    for (std::size_t at = 0; at < all.size();) {
        const std::size_t from = all.find_first_not_of(" \t\n\r\v\f", at);
        if (from == std::string_view::npos) break;
        const std::size_t to = std::min(all.find_first_of(" \t\n\r\v\f", from), all.size());
        words.push_back(all.substr(from, to - from));
        at = to;
    }
    if (words.size() != 3 || !parseInt(words[0], INT_MIN, INT_MAX, task.n) ||
        !parseInt(words[1], INT_MIN, INT_MAX, task.b) || !parseInt(words[2], INT_MIN, INT_MAX, task.p)) {
        return notInput;
    }
    if (task.n < 1 || task.n > maxN) {
        return fileName(path) + ": N = " + std::to_string(task.n) + " is outside 1.." + std::to_string(maxN);
    }
    if (task.p == 0) return fileName(path) + ": P = 0 leaves the weights undefined";
    return "";
}

std::string streamAnswerFile(const std::string& path, AnswerReader& reader)
{
    const int fd = openForReading(path);
    if (fd < 0) return cannotRead(path, errno);
    std::vector<char> block(1 << 16);
    // Invariant: every block read so far went to the reader, which has no
    // fault yet, and each but the last was full.
    ssize_t got = 0;
    do {
        got = readBlock(fd, block.data(), block.size());
        if (got > 0) feedAnswer(reader, block.data(), static_cast<std::size_t>(got));
    } while (got == static_cast<ssize_t>(block.size()) && reader.fault.what == AnswerBreak::NONE);
    const int error = errno;
    close(fd);
    if (got < 0) return cannotRead(path, error);
    finishAnswer(reader);
    return "";
}
