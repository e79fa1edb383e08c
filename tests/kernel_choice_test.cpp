// The sweep kernel a program runs, chosen at start-up by KORVEL_SWEEP_KERNEL.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "sweep/kernel_choice.h"
#include "sweep/strip_sweep.h"

namespace {

// KORVEL_SWEEP_KERNEL as the programs apply it at start-up: a kernel's name
// selects it, auto and an empty value leave the selection alone, and a bad
// name changes nothing.
TEST(SweepKernelSelection, EnvironmentChoosesTheKernel)
{
    const SweepKernel saved = selectedSweepKernel();
    for (SweepKernel kernel : allSweepKernels) {
        SweepKernel parsed = avx512Kernel;
        ASSERT_TRUE(parseSweepKernelName(sweepKernelName(kernel), parsed));
        EXPECT_EQ(parsed, kernel);
        if (!sweepKernelSupported(kernel)) {
            continue;
        }
        ASSERT_EQ(setenv("KORVEL_SWEEP_KERNEL", sweepKernelName(kernel), 1), 0);
        EXPECT_TRUE(applySweepKernelChoice("test"));
        EXPECT_EQ(selectedSweepKernel(), kernel);
        for (const char* keep : {"auto", ""}) {
            ASSERT_EQ(setenv("KORVEL_SWEEP_KERNEL", keep, 1), 0);
            EXPECT_TRUE(applySweepKernelChoice("test"));
            EXPECT_EQ(selectedSweepKernel(), kernel) << "'" << keep << "'";
        }
        testing::internal::CaptureStderr();
        ASSERT_EQ(setenv("KORVEL_SWEEP_KERNEL", "avx3", 1), 0);
        EXPECT_FALSE(applySweepKernelChoice("test"));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.rfind("test: KORVEL_SWEEP_KERNEL = 'avx3' ", 0), 0u) << err;
        EXPECT_EQ(selectedSweepKernel(), kernel);
    }
    SweepKernel parsed = plainKernel;
    for (const char* bad : {"", "auto", "AVX2", "avx2 ", "avx"}) {
        EXPECT_FALSE(parseSweepKernelName(bad, parsed)) << "'" << bad << "'";
    }
    unsetenv("KORVEL_SWEEP_KERNEL");
    EXPECT_TRUE(applySweepKernelChoice("test"));
    selectSweepKernel(saved);
}

} // namespace
