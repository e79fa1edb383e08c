#include "tests/fixtures.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>

#include "crosscheck/inputs.h"

std::string makeScratch(const std::string& scratchRoot)
{
    std::string pattern = (std::filesystem::path(scratchRoot) / "fixtures-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed in " + scratchRoot);
    }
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

namespace {

// The fields of /proc/PID/stat that follow the command name, from the state
// (field 3) on; empty when no process has that pid. The name is in
// parentheses and may hold spaces and parentheses of its own.
std::vector<std::string> statFields(int pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return {};
    }
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) {
        return {};
    }
    std::istringstream rest(line.substr(close + 1));
    std::vector<std::string> fields;
    for (std::string field; rest >> field;) {
        fields.push_back(field);
    }
    return fields;
}

// The start time is field 22.
constexpr std::size_t startField = 22 - 3;

bool ended(const std::vector<std::string>& fields)
{
    return fields.empty() || fields[0] == "Z" || fields[0] == "X";
}

template <class Gone>
bool waitFor(Gone gone)
{
    for (int k = 0; k < 500; ++k) {
        if (gone()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

} // namespace

bool processGone(int pid)
{
    return ended(statFields(pid));
}

bool waitUntilGone(int pid)
{
    return waitFor([pid] { return processGone(pid); });
}

ProcessId processNow(int pid)
{
    const std::vector<std::string> fields = statFields(pid);
    if (fields.size() <= startField) {
        return {pid, 0};
    }
    return {pid, std::stoull(fields[startField])};
}

std::string noteProcess(const std::string& file, const std::string& pid)
{
    // In a subshell, so that the caller's positional parameters stay; $$
    // and $! are still the caller's there. The start time is the 20th field
    // after the command name.
    return "(read -r stat < /proc/" + pid + "/stat; set -- ${stat##*\") \"}; echo \"" + pid + " ${20}\") >> '" + file +
           "'";
}

std::vector<ProcessId> notedProcesses(const std::string& file)
{
    std::vector<ProcessId> noted;
    std::ifstream in(file);
    for (ProcessId p; in >> p.pid >> p.start;) {
        noted.push_back(p);
    }
    return noted;
}

bool processGone(const ProcessId& process)
{
    const std::vector<std::string> fields = statFields(process.pid);
    if (ended(fields) || fields.size() <= startField) {
        return true;
    }
    return fields[startField] != std::to_string(process.start);
}

bool waitUntilGone(const ProcessId& process)
{
    return waitFor([process] { return processGone(process); });
}

std::string agreedLine(std::uint64_t seed, std::uint64_t count, int maxN)
{
    int largest = 0;
    for (const Task& t : generateTasks(seed, count, maxN)) {
        largest = std::max(largest, t.n);
    }
    return "korvel-crosscheck: " + std::to_string(count) + " inputs agreed (seed " + std::to_string(seed) +
           ", largest N " + std::to_string(largest) + ")\n";
}
