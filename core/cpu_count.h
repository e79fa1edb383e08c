// How many CPUs this process may use, counted as nproc and the common
// language runtimes count them: the CPUs of its affinity mask, fewer when a
// cgroup v2 CPU quota (cpu.max) of its cgroup, or of a cgroup above it,
// allows less time than that.
#pragma once

#include <string>

// The CPUs of the affinity mask (sched_getaffinity), lowered to the
// smallest quota in force, rounded up; at least 1. Where the mask cannot be
// read, the online CPUs stand in for it.
int countUsableCpus();

// The CPUs a cpu.max file's contents allow: "QUOTA PERIOD" gives QUOTA /
// PERIOD rounded up (at least 1); "max PERIOD", or anything that is not a
// quota, gives 0 for no limit.
int cpusOfQuota(const std::string& cpuMax);

// The smallest quota, in CPUs, of the cgroup that procCgroup (the text of
// /proc/self/cgroup) names on its v2 line "0::PATH", and of every cgroup
// above it that is visible: the v2 hierarchy's folder mountRoot is mounted
// at root (a container may see only its own part of the hierarchy). 0 when
// none is set.
int cgroupCpuLimit(const std::string& root, const std::string& procCgroup, const std::string& mountRoot = "/");
