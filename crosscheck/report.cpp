#include "crosscheck/report.h"

#include <vector>

#include "crosscheck/answer.h"
#include "crosscheck/verdict.h"

namespace {

// A block of text for the report, each line indented and cut at a sane
// length; a long text keeps its first and last lines.
void appendExcerpt(std::string& report, const std::string& text)
{
    constexpr std::size_t head = 8, tail = 3, width = 160;
    const std::vector<std::string> lines = splitLines(text);
    auto put = [&](const std::string& line) {
        report += "    | ";
        report += line.size() > width ? line.substr(0, width) + "..." : line;
        report += '\n';
    };
    if (lines.size() <= head + tail + 1) {
        for (const std::string& line : lines) put(line);
    } else {
        for (std::size_t k = 0; k < head; ++k) put(lines[k]);
        report += "    | ... (" + std::to_string(lines.size() - head - tail) + " lines omitted)\n";
        for (std::size_t k = lines.size() - tail; k < lines.size(); ++k) put(lines[k]);
    }
    if (!text.empty() && text.back() != '\n') report += "    (no newline at the end)\n";
}

} // namespace

std::string describeRuns(const Task& task, const ProgramPaths& paths, const ProgramRuns& runs)
{
    std::string input = taskInput(task);
    input.pop_back();
    std::string report = "reproduce with:\n";
    for (int q = 0; q < PROGRAM_COUNT; ++q) {
        const std::string& path = paths[q];
        report += "  echo \"" + input + "\" | " + path;
        // A path given by option may run another file; say which role it has.
        const std::size_t slash = path.rfind('/');
        if (path.substr(slash == std::string::npos ? 0 : slash + 1) != programNames[q]) {
            report += "  # as " + std::string(programNames[q]);
        }
        report += "\n";
    }
    report += "what each program printed:\n";
    for (int q = 0; q < PROGRAM_COUNT; ++q) {
        const ProgramRun& run = runs[q];
        const std::size_t lines = splitLines(run.out).size();
        report += "  " + std::string(programNames[q]) + ": " + howItEnded(run) + ", " + std::to_string(lines) +
                  " line" + (lines == 1 ? "" : "s") + " on standard output" + (run.out.empty() ? "" : ":") + "\n";
        appendExcerpt(report, run.out);
        if (!run.err.empty() || !run.startError.empty()) {
            report += "  and on standard error:\n";
            appendExcerpt(report, run.err + run.startError);
        }
    }
    return report;
}
