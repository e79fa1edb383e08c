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

std::string shellQuoted(const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string describeRuns(const Task& task, const ProgramPaths& paths, const ProgramRuns& runs,
                         const std::vector<std::string>& variablesSet, const std::vector<Candidate>& candidates,
                         const std::vector<ProgramRun>& candidateRuns)
{
    std::string input = taskInput(task);
    input.pop_back();
    std::string with, without;
    for (const std::string& entry : variablesSet) {
        const std::size_t eq = entry.find('=');
        with += entry.substr(0, eq + 1) + shellQuoted(entry.substr(eq + 1)) + " ";
        without += "-u " + entry.substr(0, eq) + " ";
    }
    struct Shown {
        std::string path;
        std::string role;
        const ProgramRun* run;
        bool withoutVariables;
        std::string note;  // after the reproducing line, or empty
    };
    std::vector<Shown> shown;
    for (int r = 0; r < RUN_COUNT; ++r) {
        // An extra run that was made has ended somehow.
        const ProgramRun& run = runs[r];
        if (r >= PROGRAM_COUNT && !run.exited && run.signal == 0 && run.startError.empty()) continue;
        const std::string name = programNames[programOfRun(r)];
        const std::string& path = paths[programOfRun(r)];
        // A path given by option may run another file; say which role it has.
        const std::size_t slash = path.rfind('/');
        const bool named = path.substr(slash == std::string::npos ? 0 : slash + 1) == name;
        shown.push_back(Shown{path, name + (r >= PROGRAM_COUNT ? " without the KORVEL_ variables" : ""), &run,
                              r >= PROGRAM_COUNT, named ? "" : "as " + name});
    }
    for (std::size_t k = 0; k < candidates.size(); ++k) {
        if (!givenTo(candidates[k], task.n)) continue;
        shown.push_back(Shown{candidates[k].path, candidateName(k, candidates[k]), &candidateRuns[k], false,
                              "candidate " + std::to_string(k + 1)});
    }
    std::string report = "reproduce with:\n";
    for (const Shown& s : shown) {
        report += "  echo \"" + input + "\" | " + (s.withoutVariables ? "env " + without : with) + shellQuoted(s.path);
        if (!s.note.empty()) report += "  # " + s.note;
        report += "\n";
    }
    report += "what each program printed:\n";
    for (const Shown& s : shown) {
        const ProgramRun& run = *s.run;
        const std::size_t lines = splitLines(run.out).size();
        report += "  " + s.role + ": " + howItEnded(run) + ", " + std::to_string(lines) + " line" +
                  (lines == 1 ? "" : "s") + " on standard output" + (run.out.empty() ? "" : ":") + "\n";
        appendExcerpt(report, run.out);
        if (!run.err.empty() || !run.startError.empty()) {
            report += "  and on standard error:\n";
            appendExcerpt(report, run.err + run.startError);
        }
    }
    return report;
}
