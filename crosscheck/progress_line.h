// The line on standard error that shows, on a terminal, how far a run and
// then the search for a smaller input have got.
#pragma once

#include <chrono>
#include <cstdint>
#include <iosfwd>

#include "crosscheck/schedule.h"
#include "crosscheck/shrink.h"

// The progress line, rewritten in place: back to the line's start, the
// text, then the rest of the old line erased. Gone again after the last
// input, so that the result starts on a clean line.
struct ProgressLine {
    std::ostream& err;
    std::chrono::steady_clock::time_point lastShown{};

    void operator()(const Progress& p);
};

// The search for a smaller input, on the line the progress line had: the
// input's number (index is 0-based), the runs so far and the input they
// are at. eraseShrinkingLine leaves the line empty again.
struct ShrinkingLine {
    std::ostream& err;
    std::uint64_t index = 0;
    std::chrono::steady_clock::time_point lastShown{};

    void operator()(const Shrunk& so);
};

void eraseShrinkingLine(std::ostream& err);
