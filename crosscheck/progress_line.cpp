/*
 * Draws status text over one terminal line: a carriage return, the text, then an escape that
 * erases the rest of a longer earlier line. Both functors remember when they last drew and drop
 * calls within 100 ms of that.
 */
#include "crosscheck/progress_line.h"

#include <cstdio>
#include <ostream>
#include <string>

#include "crosscheck/inputs.h"

void ProgressLine::operator()(const Progress& p)
{
    if (p.last) {
        err << "\r\033[K" << std::flush;
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    // With done still 0 the line is drawn whatever the clock says.
    if (p.done > 0 && now - lastShown < std::chrono::milliseconds(100)) {
        return;
    }
    lastShown = now;
    // Whole seconds, cut not rounded: 125.7 shows as 2:05.
    const long seconds = static_cast<long>(p.elapsed);
    char line[160];
    std::snprintf(line, sizeof line, "korvel-crosscheck: %llu/%llu inputs, %.1f/s, %ld:%02ld elapsed, largest N %d",
                  static_cast<unsigned long long>(p.done), static_cast<unsigned long long>(p.total),
                  p.elapsed > 0 ? static_cast<double>(p.done) / p.elapsed : 0.0, seconds / 60, seconds % 60,
                  p.largestN);
    err << "\r" << line << "\033[K" << std::flush;
}

void ShrinkingLine::operator()(const Shrunk& so)
{
    const auto now = std::chrono::steady_clock::now();
    if (now - lastShown < std::chrono::milliseconds(100)) {
        return;
    }
    lastShown = now;
    std::string at = taskInput(so.smallest.task);
    // Drops the input's final newline, which would move the cursor off the line.
    at.pop_back();
    err << "\rkorvel-crosscheck: shrinking input " << index + 1 << ": " << so.runs << (so.runs == 1 ? " run" : " runs")
        << ", at " << at << "\033[K" << std::flush;
}

void eraseShrinkingLine(std::ostream& err)
{
    err << "\r\033[K" << std::flush;
}
