/*
 * Builds scratch directories of small programs for tests to run, and tells from /proc whether a
 * process has ended. Directories are not removed on their own: the caller passes the path to
 * removeScratch.
 */
#include "tests/fixtures.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>

#include "crosscheck/inputs.h"

std::string makeScratch(const std::string& scratchRoot)
{
    // mkdtemp overwrites the six X's in place, so this string becomes the real path.
    std::string pattern = (std::filesystem::path(scratchRoot) / "fixtures-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed in " + scratchRoot);
    return pattern;
}

void removeScratch(const std::string& dir)
{
    std::filesystem::remove_all(dir);
}

std::string writeFixture(const std::string& dir, const std::string& name, const std::string& text, unsigned mode)
{
    const std::string path = (std::filesystem::path(dir) / name).string();
    std::ofstream(path, std::ios::binary) << text;
    // The temporary stream above is already closed here; Linux refuses to execute a file still
    // open for writing. chmod also sets the mode regardless of the umask.
    chmod(path.c_str(), static_cast<mode_t>(mode));
    return path;
}

bool processGone(int pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    // The state follows the command name, which is in parentheses.
    const std::size_t close = line.rfind(')');
    // The name may itself contain ')', hence the last one: in "42 (a) b) Z" close is 8 and the
    // state is at 10. A line cut short counts as gone.
    return close == std::string::npos || close + 2 >= line.size() || line[close + 2] == 'Z' ||
           line[close + 2] == 'X';
}

bool waitUntilGone(int pid)
{
    for (int k = 0; k < 500; ++k) {
        if (processGone(pid)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

std::string agreedLine(std::uint64_t seed, std::uint64_t count, int maxN)
{
    int largest = 0;
    // Repeats the draw, since the line reports the largest n drawn, not maxN.
    for (const Task& t : generateTasks(seed, count, maxN)) largest = std::max(largest, t.n);
    return "korvel-crosscheck: " + std::to_string(count) + " inputs agreed (seed " + std::to_string(seed) +
           ", largest N " + std::to_string(largest) + ")\n";
}
