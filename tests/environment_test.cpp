// The KORVEL_ variables as the sweeping programs read them, and the kernel
// table's view of the CPU.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "core/environment.h"
#include "core/strip_sweep.h"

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

// The table's support tests ask the CPU itself, so that a kernel is neither
// offered where it would die of an illegal instruction nor withheld where it
// runs.
TEST(SweepKernelTable, SupportIsWhatTheCpuHas)
{
    EXPECT_TRUE(sweepKernelSupported(plainKernel));
    EXPECT_TRUE(sweepKernelSupported(portableKernel));
#if defined(__x86_64__)
    __builtin_cpu_init();
    EXPECT_EQ(sweepKernelSupported(avx2Kernel), __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"));
    EXPECT_EQ(sweepKernelSupported(avx512Kernel), __builtin_cpu_supports("avx512f") != 0);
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
