#include "core/cpu_count.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <sched.h>
#include <thread>

namespace {

// The CPUs of the calling thread's affinity mask, or 0 when it cannot be
// read. The mask is read into sets of growing size, since a machine may have
// more CPUs than the fixed cpu_set_t holds.
int countAffinityCpus()
{
    for (int size = 1024; size <= (1 << 22); size *= 2) {
        cpu_set_t* const set = CPU_ALLOC(size);
        if (set == nullptr) {
            return 0;
        }
        const std::size_t bytes = CPU_ALLOC_SIZE(size);
        const int got = sched_getaffinity(0, bytes, set);
        const int count = got == 0 ? CPU_COUNT_S(bytes, set) : 0;
        const bool tooSmall = got != 0 && errno == EINVAL;
        CPU_FREE(set);
        if (!tooSmall) {
            return count;
        }
    }
    return 0;
}

// Read through stdio rather than streams: the programs link the C++
// library statically, and the streams would bring its locale machinery in.
std::string contentsOf(const std::string& path)
{
    std::string text;
    if (std::FILE* const file = std::fopen(path.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
            text.append(buffer, got);
        }
        std::fclose(file);
    }
    return text;
}

// The next word of text from at on, words being split at blanks, tabs and
// line ends; at moves past it.
std::string wordAt(const std::string& text, std::size_t& at)
{
    const char* const blanks = " \t\n";
    const std::size_t start = text.find_first_not_of(blanks, at);
    if (start == std::string::npos) {
        at = text.size();
        return {};
    }
    const std::size_t end = std::min(text.find_first_of(blanks, start), text.size());
    at = end;
    return text.substr(start, end - start);
}

// A decimal number of 1 to 18 digits, or -1.
long long numberOf(const std::string& word)
{
    if (word.empty() || word.size() > 18 || word.find_first_not_of("0123456789") != std::string::npos) {
        return -1;
    }
    return std::strtoll(word.c_str(), nullptr, 10);
}

// The mount point and the mounted folder of the cgroup v2 hierarchy, from
// /proc/self/mountinfo; false when it is not mounted. A line reads "ID
// PARENT MAJOR:MINOR ROOT MOUNT-POINT OPTIONS... - TYPE SOURCE OPTIONS".
bool findCgroup2Mount(std::string& mountPoint, std::string& mountRoot)
{
    const std::string mounts = contentsOf("/proc/self/mountinfo");
    for (std::size_t line = 0; line < mounts.size();) {
        const std::size_t end = std::min(mounts.find('\n', line), mounts.size());
        const std::string text = mounts.substr(line, end - line);
        line = end + 1;
        const std::size_t dash = text.find(" - ");
        if (dash == std::string::npos || text.compare(dash + 3, 8, "cgroup2 ") != 0) {
            continue;
        }
        std::size_t at = 0;
        for (int field = 0; field < 3; ++field) {
            wordAt(text, at);
        }
        mountRoot = wordAt(text, at);
        mountPoint = wordAt(text, at);
        if (!mountPoint.empty() && at <= dash) {
            return true;
        }
    }
    return false;
}

} // namespace

int cpusOfQuota(const std::string& cpuMax)
{
    std::size_t at = 0;
    const long long quota = numberOf(wordAt(cpuMax, at));
    const long long period = numberOf(wordAt(cpuMax, at));
    if (quota <= 0 || period <= 0) {
        return 0;
    }
    const long long cpus = (quota + period - 1) / period;
    return cpus > INT_MAX ? INT_MAX : static_cast<int>(cpus);
}

int cgroupCpuLimit(const std::string& root, const std::string& procCgroup, const std::string& mountRoot)
{
    std::string path;
    bool found = false;
    for (std::size_t line = 0; line < procCgroup.size();) {
        const std::size_t end = std::min(procCgroup.find('\n', line), procCgroup.size());
        if (procCgroup.compare(line, 3, "0::") == 0) {
            path = procCgroup.substr(line + 3, end - line - 3);
            found = true;
        }
        line = end + 1;
    }
    if (!found || path.empty() || path[0] != '/') {
        return 0;
    }
    // The part of the path above the mounted folder cannot be seen.
    if (mountRoot != "/") {
        if (path.compare(0, mountRoot.size(), mountRoot) != 0 ||
            (path.size() > mountRoot.size() && path[mountRoot.size()] != '/')) {
            return 0;
        }
        path.erase(0, mountRoot.size());
    }
    if (!path.empty() && path.back() == '/') {
        path.pop_back();
    }
    // path is "" for the mounted folder itself, whose cpu.max a container
    // sees as its own (the hierarchy's real root has none).
    int limit = 0;
    for (;;) {
        // Invariant: the cgroups below path, looked at already, allow limit
        // CPUs at most, 0 meaning without limit.
        const int cpus = cpusOfQuota(contentsOf(root + path + "/cpu.max"));
        if (cpus > 0 && (limit == 0 || cpus < limit)) {
            limit = cpus;
        }
        if (path.empty()) {
            return limit;
        }
        path.erase(path.rfind('/'));
    }
}

int countUsableCpus()
{
    int cpus = countAffinityCpus();
    if (cpus <= 0) {
        const unsigned online = std::thread::hardware_concurrency();
        cpus = online == 0 ? 1 : online > INT_MAX ? INT_MAX : static_cast<int>(online);
    }
    std::string mountPoint, mountRoot;
    if (findCgroup2Mount(mountPoint, mountRoot)) {
        const int quota = cgroupCpuLimit(mountPoint, contentsOf("/proc/self/cgroup"), mountRoot);
        if (quota > 0 && quota < cpus) {
            cpus = quota;
        }
    }
    return cpus;
}
