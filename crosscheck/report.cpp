#include "crosscheck/report.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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
        for (const std::string& line : lines) {
            put(line);
        }
    } else {
        for (std::size_t k = 0; k < head; ++k) {
            put(lines[k]);
        }
        report += "    | ... (" + std::to_string(lines.size() - head - tail) + " lines omitted)\n";
        for (std::size_t k = lines.size() - tail; k < lines.size(); ++k) {
            put(lines[k]);
        }
    }
    if (!text.empty() && text.back() != '\n') {
        report += "    (no newline at the end)\n";
    }
}

// One run as the report shows it: the file or command it ran, the role it
// had, and the note after its reproducing line.
struct Shown {
    std::string path;
    std::string role;
    const ProgramRun* run;
    bool withoutVariables;
    std::string note; // after the reproducing line, or empty
    bool command;     // path is a command line for /bin/sh -c
    int candidate;    // its index among the candidates, or -1
};

std::vector<Shown> shownRuns(const Task& task, const ProgramPaths& paths, const ProgramRuns& runs,
                             const std::vector<Candidate>& candidates, const std::vector<ProgramRun>& candidateRuns)
{
    std::vector<Shown> shown;
    for (int r = 0; r < RUN_COUNT; ++r) {
        // An extra run that was made has ended somehow.
        const ProgramRun& run = runs[r];
        if (r >= PROGRAM_COUNT && !run.exited && run.signal == 0 && run.startError.empty()) {
            continue;
        }
        const std::string name = programNames[programOfRun(r)];
        const std::string& path = paths[programOfRun(r)];
        // A path given by option may run another file; say which role it has.
        const std::size_t slash = path.rfind('/');
        const bool named = path.substr(slash == std::string::npos ? 0 : slash + 1) == name;
        shown.push_back(Shown{path, name + (r >= PROGRAM_COUNT ? " without the KORVEL_ variables" : ""), &run,
                              r >= PROGRAM_COUNT, named ? "" : "as " + name, false, -1});
    }
    for (std::size_t k = 0; k < candidates.size(); ++k) {
        if (!givenTo(candidates[k], task.n)) {
            continue;
        }
        shown.push_back(Shown{candidates[k].path, candidateName(k, candidates[k]), &candidateRuns[k], false,
                              "candidate " + std::to_string(k + 1), candidates[k].command, static_cast<int>(k)});
    }
    return shown;
}

std::string inputText(const Task& task)
{
    std::string input = taskInput(task);
    input.pop_back();
    return input;
}

// Lines that paste into a clean shell, with the variables set as here.
std::string reproducingLines(const Task& task, const std::vector<Shown>& shown,
                             const std::vector<std::string>& variablesSet)
{
    std::string with, without;
    for (const std::string& entry : variablesSet) {
        const std::size_t eq = entry.find('=');
        with += entry.substr(0, eq + 1) + shellQuoted(entry.substr(eq + 1)) + " ";
        without += "-u " + entry.substr(0, eq) + " ";
    }
    std::string lines;
    for (const Shown& s : shown) {
        lines += "  echo \"" + inputText(task) + "\" | " + (s.withoutVariables ? "env " + without : with) +
                 (s.command ? "/bin/sh -c " : "") + shellQuoted(s.path);
        if (!s.note.empty()) {
            lines += "  # " + s.note;
        }
        lines += "\n";
    }
    return lines;
}

// "ROLE: how it ended, L lines on standard output:".
std::string endingLine(const Shown& s)
{
    const ProgramRun& run = *s.run;
    const std::size_t lines = splitLines(run.out).size();
    return "  " + s.role + ": " + howItEnded(run) + ", " + std::to_string(lines) + " line" + (lines == 1 ? "" : "s") +
           " on standard output";
}

void appendPrinted(std::string& report, const Shown& s)
{
    const ProgramRun& run = *s.run;
    report += endingLine(s) + (run.out.empty() ? "" : ":") + "\n";
    appendExcerpt(report, run.out);
    if (!run.err.empty() || !run.startError.empty()) {
        report += "  and on standard error:\n";
        appendExcerpt(report, run.err + run.startError);
    }
}

// A line of an answer as the report shows it: bytes that are not printable
// by their code, and cut at a length no valid line reaches.
std::string shownLine(const std::vector<std::string>& lines, std::size_t k)
{
    if (k >= lines.size()) {
        return "(nothing)";
    }
    std::string shown;
    for (const char c : lines[k].substr(0, 40)) {
        const unsigned char ch = static_cast<unsigned char>(c);
        if (ch < 0x20 || ch >= 0x7f) {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02x", ch);
            shown += code;
        } else {
            shown += c;
        }
    }
    return lines[k].size() > 40 ? shown + "..." : shown;
}

// The best answer and the candidate's side by side, line by line, over the
// lines around the one where the rule broke (1-based), marked, and the sum
// lines. Where the two differ elsewhere the candidate may well have taken
// another best path, so only the broken line is marked.
void appendSideBySide(std::string& report, const std::string& bestName, const std::string& best,
                      const std::string& candidateName, const std::string& candidate, std::int64_t brokenLine)
{
    constexpr std::int64_t around = 3;
    const std::vector<std::string> a = splitLines(best), b = splitLines(candidate);
    const std::int64_t last = static_cast<std::int64_t>(std::max(a.size(), b.size()));
    std::vector<std::int64_t> rows = {1};
    for (std::int64_t line = std::max<std::int64_t>(2, brokenLine - around);
         line <= std::min(last, brokenLine + around); ++line) {
        rows.push_back(line);
    }
    std::size_t width = bestName.size();
    for (const std::int64_t line : rows) {
        width = std::max(width, shownLine(a, static_cast<std::size_t>(line - 1)).size());
    }
    auto row = [&](const std::string& mark, const std::string& line, const std::string& left,
                   const std::string& right) {
        std::string text = "    " + mark + std::string(8 - std::min<std::size_t>(8, line.size()), ' ') + line + "  " +
                           left + std::string(width - left.size() + 2, ' ') + right;
        while (!text.empty() && text.back() == ' ') {
            text.pop_back();
        }
        report += text + "\n";
    };
    row(" ", "line", bestName, candidateName);
    std::int64_t previous = 0;
    for (const std::int64_t line : rows) {
        if (line > previous + 1) {
            row(" ", "...", "", "");
        }
        const std::size_t k = static_cast<std::size_t>(line - 1);
        row(line == brokenLine ? ">" : " ", std::to_string(line), shownLine(a, k), shownLine(b, k));
        previous = line;
    }
    if (previous < last) {
        row(" ", "...", "", "");
    }
    if (!candidate.empty() && candidate.back() != '\n') {
        report += "    (the candidate's answer has no newline at the end)\n";
    }
}

bool sameRun(const ProgramRun& a, const ProgramRun& b)
{
    return a.out == b.out && a.err == b.err && a.startError == b.startError && a.exited == b.exited &&
           a.status == b.status && a.signal == b.signal && a.timedOut == b.timedOut &&
           a.outputOverflow == b.outputOverflow && a.errorOverflow == b.errorOverflow;
}

// For a candidate's fault "candidate K (PATH): ...", K's index, and the
// line L of "line L: ..." or 0 when its run failed; false for another fault.
bool candidateAtFault(const std::string& fault, const std::vector<Candidate>& candidates, std::size_t& k,
                      std::int64_t& line)
{
    for (k = 0; k < candidates.size(); ++k) {
        const std::string who = candidateName(k, candidates[k]) + ": ";
        if (fault.compare(0, who.size(), who) != 0) {
            continue;
        }
        line =
            fault.compare(who.size(), 5, "line ") == 0 ? std::strtoll(fault.c_str() + who.size() + 5, nullptr, 10) : 0;
        return true;
    }
    return false;
}

// "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string>& names)
{
    std::string text;
    for (std::size_t r = 0; r < names.size(); ++r) {
        text += (r == 0 ? "" : r + 1 == names.size() ? " and " : ", ") + names[r];
    }
    return text;
}

// Only the runs the fault names: the one at fault, or the two that differ.
std::vector<Shown> runsNamedBy(const Finding& found, const ProgramPaths& paths,
                               const std::vector<Candidate>& candidates)
{
    std::vector<Shown> named;
    for (const Shown& s : shownRuns(found.task, paths, found.runs, candidates, found.candidateRuns)) {
        const bool candidate = s.candidate >= 0 && found.fault.rfind(s.role + ":", 0) == 0;
        const bool program =
            s.candidate < 0 && found.fault.rfind("candidate ", 0) != 0 &&
            found.fault.find(s.role.substr(0, s.role.find(' '))) != std::string::npos &&
            (!s.withoutVariables || found.fault.find("without the KORVEL_ variables") != std::string::npos);
        if (candidate || program) {
            named.push_back(s);
        }
    }
    return named;
}

// Runs that printed and ended alike are shown once, under all their names.
void appendAlikeOnce(std::string& report, const std::vector<Shown>& runs)
{
    std::vector<bool> done(runs.size(), false);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (done[i]) {
            continue;
        }
        std::vector<std::string> roles = {runs[i].role};
        for (std::size_t j = i + 1; j < runs.size(); ++j) {
            if (!done[j] && sameRun(*runs[i].run, *runs[j].run)) {
                roles.push_back(runs[j].role);
                done[j] = true;
            }
        }
        Shown group = runs[i];
        group.role = listed(roles);
        appendPrinted(report, group);
    }
}

// Candidate k's fault, at line L of its answer or, with 0, in how its run
// ended, against what the four agreed on. Their sum is korvel-colsplit's,
// which serves every N a candidate is given.
void appendCandidateAtFault(std::string& report, const Finding& shown, const std::vector<Shown>& runs, std::size_t k,
                            std::int64_t line)
{
    PathSum best = 0;
    const std::string& reference = shown.runs[COLSPLIT].out;
    checkAnswer(reference, shown.task.n, shown.task.b, shown.task.p, &best);
    // Named are the programs that serve N; the others refused it, as they must.
    std::vector<std::string> serving;
    for (int q = 0; q < PROGRAM_COUNT; ++q) {
        if (serves(q, shown.task.n)) {
            serving.push_back(programNames[q]);
        }
    }
    report += "  " + listed(serving) + (serving.size() > 1 ? " agree" : " alone serves N") + " (best sum " +
              std::to_string(best) + "); korvel-colsplit's answer" + (line > 0 ? " beside the candidate's:\n" : ":\n");
    if (line == 0) {
        appendExcerpt(report, reference);
    }
    for (const Shown& s : runs) {
        if (s.candidate != static_cast<int>(k)) {
            continue;
        }
        if (line == 0) {
            appendPrinted(report, s);
            continue;
        }
        report += endingLine(s) + ", broken at line " + std::to_string(line) + ":\n";
        appendSideBySide(report, "korvel-colsplit", reference, "candidate " + std::to_string(k + 1), s.run->out, line);
        if (!s.run->err.empty()) {
            report += "  and on standard error:\n";
            appendExcerpt(report, s.run->err);
        }
    }
}

} // namespace

std::string shellQuoted(const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

std::string describeRuns(const Task& task, const ProgramPaths& paths, const ProgramRuns& runs,
                         const std::vector<std::string>& variablesSet, const std::vector<Candidate>& candidates,
                         const std::vector<ProgramRun>& candidateRuns)
{
    const std::vector<Shown> shown = shownRuns(task, paths, runs, candidates, candidateRuns);
    std::string report = "reproduce with:\n" + reproducingLines(task, shown, variablesSet);
    report += "what each program printed:\n";
    for (const Shown& s : shown) {
        appendPrinted(report, s);
    }
    return report;
}

std::string describeFinding(const Finding& shown, const Finding* found, std::uint64_t index, const ProgramPaths& paths,
                            const std::vector<std::string>& variablesSet, const std::vector<Candidate>& candidates)
{
    const std::vector<Shown> runs = shownRuns(shown.task, paths, shown.runs, candidates, shown.candidateRuns);
    std::string report = "reproduce with:\n" + reproducingLines(shown.task, runs, variablesSet);
    if (found) {
        report += "and on input " + std::to_string(index + 1) + " as drawn:\n" +
                  reproducingLines(found->task, runsNamedBy(*found, paths, candidates), variablesSet);
    }
    report += "what each program printed:\n";
    std::size_t k = 0;
    std::int64_t line = 0;
    if (!candidateAtFault(shown.fault, candidates, k, line)) {
        appendAlikeOnce(report, runs);
    } else {
        appendCandidateAtFault(report, shown, runs, k, line);
    }
    return report;
}
