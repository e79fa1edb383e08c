#include "fuzz/harness.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include <stdio_ext.h>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The memory file behind descriptor 0, made on the first use.
bool inputMade = false;

// The memory files that catch descriptors 1 and 2, and the descriptors put
// aside meanwhile.
int catcher[3] = {-1, -1, -1};
int saved[3] = {-1, -1, -1};

int memoryFile(const char* name)
{
    const int fd = memfd_create(name, 0);
    if (fd < 0) {
        std::perror("memfd_create");
        std::abort();
    }
    return fd;
}

void writeAll(int fd, const std::uint8_t* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n <= 0) {
            std::perror("write");
            std::abort();
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

} // namespace

void feedStandardInput(const std::uint8_t* data, std::size_t size)
{
    if (!inputMade) {
        const int fd = memoryFile("standard input");
        if (dup2(fd, 0) < 0) {
            std::perror("dup2");
            std::abort();
        }
        close(fd);
        inputMade = true;
    }
    if (ftruncate(0, 0) != 0 || lseek(0, 0, SEEK_SET) != 0) {
        std::perror("standard input");
        std::abort();
    }
    writeAll(0, data, size);
    // The buffer and the pushed-back byte go first: a seek that lands
    // inside the buffer would keep the old bytes. std::cin reads through
    // stdin.
    __fpurge(stdin);
    std::fseek(stdin, 0, SEEK_SET);
    std::clearerr(stdin);
    std::cin.clear();
}

long standardInputPosition()
{
    return std::ftell(stdin);
}

void catchDescriptor(int fd)
{
    if (catcher[fd] < 0) {
        catcher[fd] = memoryFile(fd == 1 ? "standard output" : "standard error");
    }
    std::fflush(fd == 1 ? stdout : stderr);
    if (ftruncate(catcher[fd], 0) != 0 || lseek(catcher[fd], 0, SEEK_SET) != 0) {
        std::perror("catching a descriptor");
        std::abort();
    }
    saved[fd] = dup(fd);
    if (saved[fd] < 0 || dup2(catcher[fd], fd) < 0) {
        std::perror("catching a descriptor");
        std::abort();
    }
}

std::string takeCaught(int fd)
{
    std::fflush(fd == 1 ? stdout : stderr);
    if (dup2(saved[fd], fd) < 0) {
        std::abort();
    }
    close(saved[fd]);
    saved[fd] = -1;
    struct stat status {};
    if (fstat(catcher[fd], &status) != 0) {
        std::abort();
    }
    std::string text(static_cast<std::size_t>(status.st_size), '\0');
    if (!text.empty() && pread(catcher[fd], text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
        std::abort();
    }
    return text;
}

std::string quoted(const std::string& text)
{
    static const char hex[] = "0123456789abcdef";
    std::string shown = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            shown += '\\';
            shown += c;
        } else if (c == '\n') {
            shown += "\\n";
        } else if (byte >= 0x20 && byte < 0x7f) {
            shown += c;
        } else {
            shown += "\\x";
            shown += hex[byte >> 4];
            shown += hex[byte & 15];
            // A hex escape runs on over hex digits; a break ends it.
            shown += "\"\"";
        }
    }
    return shown + "\"";
}

void finding(const std::string& what, const std::uint8_t* data, std::size_t size)
{
    // A finding may come while a descriptor is caught: the report must reach
    // the real one.
    for (const int fd : {1, 2}) {
        if (saved[fd] >= 0) {
            takeCaught(fd);
        }
    }
    std::fprintf(stderr, "korvel fuzz finding: %s\ninput: %s\n", what.c_str(),
                 quoted(std::string(reinterpret_cast<const char*>(data), size)).c_str());
    std::abort();
}
