// The KORVEL_ variables as the sweeping programs read them, and the kernel
// table's view of the CPU.
#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "sweep/strip_sweep.h"
#include "team/environment.h"

namespace {

// Sets or clears both variables for one test and restores the kernel.
struct Variables {
    Variables(const char* threads, const char* kernel) : saved(selectedSweepKernel())
    {
        set("KORVEL_THREADS", threads);
        set("KORVEL_SWEEP_KERNEL", kernel);
    }
    ~Variables()
    {
        unsetenv("KORVEL_THREADS");
        unsetenv("KORVEL_SWEEP_KERNEL");
        selectSweepKernel(saved);
    }
    static void set(const char* name, const char* value)
    {
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    SweepKernel saved;
};

TEST(Environment, BothVariablesAreReadTheThreadCountFirst)
{
    {
        const Variables v("3", "plain");
        int count = 0;
        testing::internal::CaptureStderr();
        EXPECT_TRUE(readSweepEnvironment("korvel-test", count));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(count, 3);
        EXPECT_EQ(selectedSweepKernel(), plainKernel);
    }
    {
        // A refused count stops the reading: one line, and the kernel stays.
        const Variables v("abc", "plain");
        const SweepKernel before = selectedSweepKernel();
        int count = 0;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(readSweepEnvironment("korvel-test", count));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.rfind("korvel-test: KORVEL_THREADS = 'abc' ", 0), 0u) << err;
        EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
        EXPECT_EQ(selectedSweepKernel(), before);
    }
    {
        const Variables v(nullptr, "avx3");
        int count = 0;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(readSweepEnvironment("korvel-test", count));
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "korvel-test: KORVEL_SWEEP_KERNEL = 'avx3' is not a sweep kernel; use auto, plain, portable, avx2"
                  " or avx512\n");
        EXPECT_EQ(count, 1);
    }
    {
        const Variables v("", "");
        int count = 0;
        EXPECT_TRUE(readSweepEnvironment("korvel-test", count));
        EXPECT_EQ(count, 1);
    }
}

// A kernel is supported where the CPU runs every instruction set its code is
// built for, as its target names them: neither offered where it would die of
// an illegal instruction nor withheld where it runs.
TEST(SweepKernelTable, SupportIsWhatTheCpuHasOfTheKernelsTarget)
{
    EXPECT_STREQ(sweepKernelTarget(plainKernel), "");
    EXPECT_STREQ(sweepKernelTarget(portableKernel), "");
    EXPECT_TRUE(sweepKernelSupported(plainKernel));
    EXPECT_TRUE(sweepKernelSupported(portableKernel));
#if defined(__x86_64__)
    __builtin_cpu_init();
    const std::pair<std::string, bool> cpuHas[] = {{"avx2", __builtin_cpu_supports("avx2") != 0},
                                                   {"fma", __builtin_cpu_supports("fma") != 0},
                                                   {"avx512f", __builtin_cpu_supports("avx512f") != 0}};
    for (SweepKernel kernel : allSweepKernels) {
        bool all = true;
        std::string target = sweepKernelTarget(kernel);
        for (std::size_t at = 0; at < target.size();) {
            const std::size_t comma = std::min(target.find(',', at), target.size());
            const std::string name = target.substr(at, comma - at);
            const auto known = std::find_if(std::begin(cpuHas), std::end(cpuHas),
                                            [&](const auto& isa) { return isa.first == name; });
            if (known == std::end(cpuHas)) {
                ADD_FAILURE() << sweepKernelName(kernel) << " is built for '" << name << "', which this test cannot ask for";
                all = false;
            } else {
                all = all && known->second;
            }
            at = comma + 1;
        }
        EXPECT_EQ(sweepKernelSupported(kernel), all) << sweepKernelName(kernel) << " built for '" << target << "'";
    }
    EXPECT_STREQ(sweepKernelTarget(avx2Kernel), "avx2,fma");
    EXPECT_STREQ(sweepKernelTarget(avx512Kernel), "avx512f,fma");
#else
    EXPECT_FALSE(sweepKernelSupported(avx2Kernel));
    EXPECT_FALSE(sweepKernelSupported(avx512Kernel));
#endif
    const std::string names[] = {"plain", "portable", "avx2", "avx512"};
    for (SweepKernel kernel : allSweepKernels) {
        EXPECT_EQ(sweepKernelName(kernel), names[kernel]);
    }
}

// The height a shared sweep cuts its bands by: the one-cell kernels count
// 32 rows, a wavefront kernel its strip of registers times lanes.
TEST(SweepKernelTable, StripHeights)
{
    const SweepKernel saved = selectedSweepKernel();
    const int lanes[] = {0, 0, 4, 8};
    for (SweepKernel kernel : allSweepKernels) {
        if (!selectSweepKernel(kernel)) {
            continue;
        }
        const int rows = sweepStripRows();
        if (lanes[kernel] == 0) {
            EXPECT_EQ(rows, 32) << sweepKernelName(kernel);
        } else {
            EXPECT_GT(rows, 0) << sweepKernelName(kernel);
            EXPECT_EQ(rows % lanes[kernel], 0) << sweepKernelName(kernel);
        }
    }
    selectSweepKernel(saved);
}

} // namespace
