// The CPUs a process may use: cgroup v2 quotas read from a tree of cpu.max
// files built under the scratch folder, and KORVEL_THREADS=all under an
// affinity mask narrowed for the test.
#include <filesystem>
#include <fstream>
#include <sched.h>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "core/cpu_count.h"
#include "team/environment.h"
#include "team/thread_team.h"
#include "tests/fixtures.h"

namespace {

TEST(CpuCount, QuotaOfACpuMaxFile)
{
    struct Case {
        const char* contents;
        int cpus; // 0: no limit
    };
    const Case cases[] = {
        {"max 100000\n", 0},
        {"200000 100000\n", 2},
        {"150000 100000\n", 2},
        {"100001 100000\n", 2},
        {"100000 100000\n", 1},
        {"50000 100000\n", 1},
        {"1 100000\n", 1},
        {"1000000 50000", 20},
        {"", 0},
        {"garbage\n", 0},
        {"0 100000\n", 0},
        {"-5 100000\n", 0},
        {"200000 0\n", 0},
        {"200000\n", 0},
        {"2e5 100000\n", 0},
        {"99999999999999999999 1\n", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cpusOfQuota(c.contents), c.cpus) << "'" << c.contents << "'";
    }
}

class CgroupTree : public ::testing::Test {
protected:
    void SetUp() override { root = makeScratch(KORVEL_TEST_SCRATCH); }
    void TearDown() override { removeScratch(root); }

    // Writes root/path/cpu.max, making the folders on the way.
    void quota(const std::string& path, const std::string& contents)
    {
        std::filesystem::create_directories(root + path);
        std::ofstream(root + path + "/cpu.max") << contents;
    }

    std::string root;
};

// The smallest quota on the way up counts, whichever level sets it; v1 lines
// of /proc/self/cgroup are not the v2 path.
TEST_F(CgroupTree, TheSmallestQuotaFromTheCgroupUp)
{
    const std::string self = "12:cpu,cpuacct:/elsewhere\n0::/a/b/c\n";
    EXPECT_EQ(cgroupCpuLimit(root, self), 0) << "no cpu.max anywhere";
    quota("/a/b/c", "max 100000\n");
    quota("/a/b", "max 100000\n");
    EXPECT_EQ(cgroupCpuLimit(root, self), 0) << "max everywhere";
    quota("/a", "300000 100000\n");
    EXPECT_EQ(cgroupCpuLimit(root, self), 3) << "a quota two levels up";
    quota("/a/b/c", "150000 100000\n");
    EXPECT_EQ(cgroupCpuLimit(root, self), 2) << "the cgroup's own, smaller";
    quota("/a/b/c", "900000 100000\n");
    EXPECT_EQ(cgroupCpuLimit(root, self), 3) << "the cgroup's own, larger than one above";
    // A quota beside the path does not count.
    quota("/a/other", "100000 100000\n");
    EXPECT_EQ(cgroupCpuLimit(root, self), 3);
    EXPECT_EQ(cgroupCpuLimit(root, "12:cpu,cpuacct:/a/b/c\n"), 0) << "no v2 line";
    EXPECT_EQ(cgroupCpuLimit(root, ""), 0);
    // A container sees its own cgroup as the mounted folder, with the path
    // "/" in a cgroup namespace ...
    quota("", "400000 100000\n");
    EXPECT_EQ(cgroupCpuLimit(root, "0::/\n"), 4);
    // ... or as a part of the hierarchy mounted at root, with the full path.
    EXPECT_EQ(cgroupCpuLimit(root + "/a", "0::/x/b/c\n", "/x"), 3) << "the mounted folder's quota";
    EXPECT_EQ(cgroupCpuLimit(root + "/a/b", "0::/x/b/c\n", "/x/b"), 9) << "the quota of a, above, unseen";
    EXPECT_EQ(cgroupCpuLimit(root + "/a", "0::/xy/b/c\n", "/x"), 0) << "a path outside the mounted folder";
}

std::string contentsOf(const std::string& path)
{
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The calling thread's affinity narrowed to the first `want` CPUs of its
// mask, and back on destruction; threads started meanwhile inherit it.
struct NarrowedMask {
    explicit NarrowedMask(int want)
    {
        CPU_ZERO(&saved);
        ok = sched_getaffinity(0, sizeof saved, &saved) == 0 && CPU_COUNT(&saved) > want;
        if (!ok) {
            return;
        }
        cpu_set_t narrow;
        CPU_ZERO(&narrow);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < want; ++cpu) {
            if (CPU_ISSET(cpu, &saved)) {
                CPU_SET(cpu, &narrow);
                ++taken;
            }
        }
        ok = sched_setaffinity(0, sizeof narrow, &narrow) == 0;
    }
    ~NarrowedMask()
    {
        if (ok) {
            sched_setaffinity(0, sizeof saved, &saved);
        }
    }
    cpu_set_t saved;
    bool ok = false;
};

// KORVEL_THREADS=all counts the mask, not the machine, and the team started
// with that count has that many members.
TEST(CpuCount, AllIsTheNarrowedMask)
{
    for (int want : {1, 2, 3}) {
        const NarrowedMask mask(want);
        if (!mask.ok) {
            GTEST_SKIP() << "this process may not run on more than " << want << " CPUs";
        }
        // A quota below the mask lowers the count as well, which this
        // machine's own cgroup may do.
        const int quota = cgroupCpuLimit("/sys/fs/cgroup", contentsOf("/proc/self/cgroup"));
        const int expected = quota > 0 && quota < want ? quota : want;
        EXPECT_EQ(countUsableCpus(), expected) << want << " CPUs";
        setenv("KORVEL_THREADS", "all", 1);
        int count = 0;
        EXPECT_TRUE(readThreadCount("korvel-test", count));
        unsetenv("KORVEL_THREADS");
        EXPECT_EQ(count, expected) << want << " CPUs";
        startTeam(count);
        EXPECT_EQ(teamSize, expected) << want << " CPUs";
        stopTeam();
    }
}

} // namespace
