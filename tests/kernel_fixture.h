// What the tests of the sweep kernels share: one sweep's shape, a run of it
// with a given kernel, and a fixture for tests run once per kernel, which
// skips a kernel this CPU cannot run and leaves the kernel selection and the
// thread team as they were after each test.
#pragma once

#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "sweep/strip_sweep.h"
#include "team/thread_team.h"

// Param is the kernel itself, or a tuple whose first element is the kernel.
template <typename Param>
class PerKernelTest : public testing::TestWithParam<Param> {
protected:
    static SweepKernel kernel()
    {
        if constexpr (std::is_same_v<Param, SweepKernel>) {
            return testing::TestWithParam<Param>::GetParam();
        } else {
            return std::get<0>(testing::TestWithParam<Param>::GetParam());
        }
    }
    void SetUp() override
    {
        if (!sweepKernelSupported(kernel())) {
            GTEST_SKIP() << sweepKernelName(kernel()) << " is not supported by this CPU";
        }
        saved = selectedSweepKernel();
    }
    void TearDown() override
    {
        stopTeam();
        selectSweepKernel(saved);
    }
    SweepKernel saved = selectedSweepKernel();
};

struct Sweep {
    int i0, j0, s, h, w;
};

// Runs one sweep with the given kernel on a row seeded with entry values
// and returns the final row followed by the per-row last values.
inline std::vector<PathSum> runSweep(SweepKernel kernel, const Sweep& q, const std::vector<PathSum>& entry)
{
    EXPECT_TRUE(selectSweepKernel(kernel));
    std::vector<PathSum> row = entry;
    std::vector<PathSum> last(q.h, -7);
    // Both buffers are addressed backwards for s = -1.
    PathSum* rowBase = q.s > 0 ? row.data() : row.data() + q.w - 1;
    PathSum* lastBase = q.s > 0 ? last.data() : last.data() + q.h - 1;
    sweepRectangle(q.i0, q.j0, q.s, q.h, q.w, rowBase, lastBase);
    row.insert(row.end(), last.begin(), last.end());
    return row;
}
