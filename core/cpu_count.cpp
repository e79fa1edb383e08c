#include "core/cpu_count.h"

#include <cerrno>
#include <climits>
#include <fstream>
#include <sched.h>
#include <sstream>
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

std::string contentsOf(const std::string& path)
{
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return file ? text.str() : std::string();
}

// The mount point and the mounted folder of the cgroup v2 hierarchy, from
// /proc/self/mountinfo; false when it is not mounted. A line reads "ID
// PARENT MAJOR:MINOR ROOT MOUNT-POINT OPTIONS... - TYPE SOURCE OPTIONS".
bool findCgroup2Mount(std::string& mountPoint, std::string& mountRoot)
{
    std::ifstream mounts("/proc/self/mountinfo");
    for (std::string line; std::getline(mounts, line);) {
        const std::size_t dash = line.find(" - ");
        if (dash == std::string::npos || line.compare(dash + 3, 8, "cgroup2 ") != 0) {
            continue;
        }
        std::istringstream fields(line.substr(0, dash));
        std::string id, parent, device;
        if (fields >> id >> parent >> device >> mountRoot >> mountPoint) {
            return true;
        }
    }
    return false;
}

} // namespace

int cpusOfQuota(const std::string& cpuMax)
{
    std::istringstream fields(cpuMax);
    std::string quota;
    long long period = 0;
    if (!(fields >> quota >> period) || period <= 0 || quota.empty() || quota.size() > 18 ||
        quota.find_first_not_of("0123456789") != std::string::npos) {
        return 0;
    }
    const long long allowed = std::stoll(quota);
    if (allowed <= 0) {
        return 0;
    }
    const long long cpus = (allowed + period - 1) / period;
    return cpus > INT_MAX ? INT_MAX : static_cast<int>(cpus);
}

int cgroupCpuLimit(const std::string& root, const std::string& procCgroup, const std::string& mountRoot)
{
    std::istringstream lines(procCgroup);
    std::string path;
    bool found = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("0::", 0) == 0) {
            path = line.substr(3);
            found = true;
        }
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
