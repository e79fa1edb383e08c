/*
 * Runs scanTriple over a table of texts, each opened as an in-memory stream, and checks its
 * verdict, the three integers it stores and where it stops reading.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "core/contract.h"

namespace {

// When ok is false, the numbers and rest are fillers that the test doesn't compare.
struct ScanCase {
    const char* input;
    bool ok;
    int n, b, p;
    const char* rest; // what is left unread
};

TEST(ScanTriple, FollowsPercentDSemantics)
{
    // A sign can begin the next number without a blank, so "3 1-4" gives 3, 1, -4; "007" is
    // decimal 7, and 2147483648, one past the int maximum, is refused.
    const ScanCase cases[] = {
        {"3 1 4", true, 3, 1, 4, ""},
        {"  3\n\t1\r\n 4\n", true, 3, 1, 4, "\n"},
        {"+3 -1 -4x", true, 3, -1, -4, "x"},
        {"3 1 4 5 junk", true, 3, 1, 4, " 5 junk"},
        {"3 1-4", true, 3, 1, -4, ""},
        {"007 0 -0", true, 7, 0, 0, ""},
        {"2147483647 -2147483648 1", true, 2147483647, -2147483648, 1, ""},
        {"3 1 4.5", true, 3, 1, 4, ".5"},
        {"", false, 0, 0, 0, ""},
        {"3", false, 0, 0, 0, ""},
        {"3 1", false, 0, 0, 0, ""},
        {"x 1 4", false, 0, 0, 0, ""},
        {"3 x 4", false, 0, 0, 0, ""},
        {"3 1 x", false, 0, 0, 0, ""},
        {"3 1 -", false, 0, 0, 0, ""},
        {"3 1 + 4", false, 0, 0, 0, ""},
        {"2147483648 1 4", false, 0, 0, 0, ""},
        {"3 -2147483649 4", false, 0, 0, 0, ""},
        {"3 1 99999999999999999999999", false, 0, 0, 0, ""},
    };
    for (const ScanCase& c : cases) {
        std::string text = c.input;
        // Counting the NUL keeps the buffer size at 1 for the empty input, since fmemopen may
        // reject size zero.
        std::FILE* in = fmemopen(text.data(), text.size() + 1, "r");
        ASSERT_NE(in, nullptr);
        int n = 0, b = 0, p = 0;
        const bool ok = scanTriple(in, n, b, p);
        EXPECT_EQ(ok, c.ok) << "input: '" << c.input << "'";
        if (ok && c.ok) {
            EXPECT_EQ(n, c.n) << c.input;
            EXPECT_EQ(b, c.b) << c.input;
            EXPECT_EQ(p, c.p) << c.input;
            char rest[64] = {};
            // At most 63 bytes are compared, so a longer expected rest needs a larger buffer.
            const std::size_t got = std::fread(rest, 1, sizeof rest - 1, in);
            // fmemopen in read mode also yields the terminating NUL.
            EXPECT_STREQ(std::string(rest, got).c_str(), c.rest) << c.input;
        }
        std::fclose(in);
    }
}

} // namespace
