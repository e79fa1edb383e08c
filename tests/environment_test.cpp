// The KORVEL_ variables as the sweeping programs read them.
#include <climits>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "core/cpu_count.h"
#include "sweep/strip_sweep.h"
#include "team/environment.h"

namespace {

// Sets or clears both variables for one test and restores the kernel.
struct Variables {
    // The kernel is saved before the test body can select another. Setting the variables selects
    // nothing by itself; that happens once the body calls readSweepEnvironment.
    Variables(const char* threads, const char* kernel) : saved(selectedSweepKernel())
    {
        set("KORVEL_THREADS", threads);
        set("KORVEL_SWEEP_KERNEL", kernel);
    }
    // Both variables end up unset, whatever they held before the test; only the kernel goes back
    // to its earlier value. Each case below sits in its own block so that this runs before the
    // next case sets its own.
    ~Variables()
    {
        unsetenv("KORVEL_THREADS");
        unsetenv("KORVEL_SWEEP_KERNEL");
        selectSweepKernel(saved);
    }
    // A null value removes the variable, while an empty string leaves it present with no text.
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
        // Taken after the variables are set but before the read, so it is the kernel a refused
        // count has to leave selected.
        const SweepKernel before = selectedSweepKernel();
        int count = 0;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(readSweepEnvironment("korvel-test", count));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.rfind("korvel-test: KORVEL_THREADS = 'abc' ", 0), 0u) << err;
        // The first newline is also the last character, so there is exactly one line. Empty output
        // would pass here, as npos equals size() - 1, but the prefix check above rules it out.
        EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
        EXPECT_EQ(selectedSweepKernel(), before);
    }
    {
        const Variables v(nullptr, "avx3");
        int count = 0;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(readSweepEnvironment("korvel-test", count));
        // The wording is Environment.ARefusedValueIsShownOnOneLine's part.
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.rfind("korvel-test: KORVEL_SWEEP_KERNEL = 'avx3' ", 0), 0u) << err;
        EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
        // The count went from 0 to 1 although the call failed: the unset thread count was read
        // before the kernel was refused.
        EXPECT_EQ(count, 1);
    }
    {
        const Variables v("", "");
        int count = 0;
        EXPECT_TRUE(readSweepEnvironment("korvel-test", count));
        EXPECT_EQ(count, 1);
    }
}

TEST(ThreadCount, ReadsTheEnvironment)
{
    struct Case {
        const char* value; // null: unset
        int count;         // 0: refused
    };
    // What "all" counts is CpuCount.AllIsTheNarrowedMask's part; here it is
    // only read as a word.
    const int usable = countUsableCpus();
    // Leading zeros stay decimal: "0012" gives 12, not octal 10. 2147483647 is the last value
    // admitted, and one more is refused.
    const Case cases[] = {
        {nullptr, 1},
        {"", 1},
        {"1", 1},
        {"7", 7},
        {"0012", 12},
        {"all", usable},
        {"2147483647", INT_MAX},
        {"0", 0},
        {"-1", 0},
        {"+2", 0},
        {" 2", 0},
        {"2 ", 0},
        {"2x", 0},
        {"abc", 0},
        {"ALL", 0},
        {"2147483648", 0},
        {"99999999999999999999", 0},
        {"1.5", 0},
        // Shown on one line, whatever the value holds.
        {"2\n3", 0},
        {"\x1b[2J", 0},
    };
    for (const Case& c : cases) {
        if (c.value) {
            setenv("KORVEL_THREADS", c.value, 1);
        } else {
            unsetenv("KORVEL_THREADS");
        }
        // No case expects -5, so an admitted value that never reached count would fail the
        // comparison.
        int count = -5;
        testing::internal::CaptureStderr();
        const bool admitted = readThreadCount("korvel-test", count);
        const std::string diagnostic = testing::internal::GetCapturedStderr();
        // A std::string must not be built from a null pointer, so the unset case gets a label.
        const std::string name = c.value ? c.value : "(unset)";
        if (c.count == 0) {
            EXPECT_FALSE(admitted) << name;
            EXPECT_EQ(diagnostic.rfind("korvel-test: KORVEL_THREADS = '", 0), 0u) << name << ": " << diagnostic;
            EXPECT_EQ(diagnostic.find('\n'), diagnostic.size() - 1) << name;
        } else {
            EXPECT_TRUE(admitted) << name;
            EXPECT_EQ(count, c.count) << name;
            EXPECT_EQ(diagnostic, "") << name;
        }
    }
    // The loop leaves its last value set, which later tests in the same process would otherwise
    // read.
    unsetenv("KORVEL_THREADS");
}

} // namespace
