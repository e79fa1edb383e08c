#include "crosscheck/shrink.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <set>
#include <tuple>

#include "crosscheck/verdict.h"

namespace {

using Clock = std::chrono::steady_clock;

bool startsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The order of sizes of a value: by magnitude, the positive one first.
std::tuple<std::uint64_t, bool> sizeOf(int v)
{
    const std::int64_t wide = v;
    return {static_cast<std::uint64_t>(wide < 0 ? -wide : wide), v < 0};
}

// The values to try in place of v, smallest first, each smaller than v:
// the smallest ones (0 only where it is allowed), v's other sign, and half
// of v, which the next round halves again when it is taken.
std::vector<int> smallerValues(int v, bool zeroAllowed)
{
    std::vector<int> values;
    if (zeroAllowed) {
        values.push_back(0);
    }
    for (int k = 1; k <= 4; ++k) {
        values.insert(values.end(), {k, -k});
    }
    if (v < 0 && v != INT32_MIN) {
        values.push_back(-v);
    }
    if (v / 2 != 0 || zeroAllowed) {
        values.push_back(v / 2);
    }
    std::erase_if(values, [v](int x) { return !(sizeOf(x) < sizeOf(v)); });
    std::sort(values.begin(), values.end(), [](int a, int b) { return sizeOf(a) < sizeOf(b); });
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

// Where a shrink stands: what it runs on, its bound, and what it found.
struct Search {
    const ProgramPaths& paths;
    const std::vector<Candidate>& candidates;
    double timeoutSeconds;
    const std::vector<std::string>& variables;
    ShrinkBound bound;
    const std::function<void(const Shrunk&)>& progress;
    std::string kind;
    Clock::time_point deadline;
    Shrunk result;
    bool stopped = false;
    // Inputs run that did not show the fault, by (N, B, P).
    std::set<std::tuple<int, int, int>> cleared;
};

// Runs t as checkInputs runs an input; whether it shows a fault of the
// kind, in which case it becomes the smallest.
bool showsFault(Search& s, const Task& t)
{
    const std::tuple<int, int, int> key{t.n, t.b, t.p};
    if (s.stopped || s.cleared.count(key) != 0) {
        return false;
    }
    const Clock::time_point now = Clock::now();
    if (s.result.runs >= s.bound.runs || now >= s.deadline) {
        s.stopped = s.result.bounded = true;
        return false;
    }
    double timeout = s.timeoutSeconds > 0 ? s.timeoutSeconds : defaultTimeout(t.n);
    const double left = std::chrono::duration<double>(s.deadline - now).count();
    const bool cut = left < timeout;
    if (cut) {
        timeout = left;
    }
    ++s.result.runs;
    Finding f;
    f.task = t;
    try {
        f.runs = runPrograms(s.paths, s.candidates, t, timeout, s.variables, f.candidateRuns);
    } catch (const std::exception&) {
        // No processes or pipes to be had: the input found is reported.
        s.stopped = true;
        return false;
    }
    bool started = true, late = false;
    for (const ProgramRun& run : f.runs) {
        started = started && run.startError.empty();
        late = late || run.timedOut;
    }
    for (const ProgramRun& run : f.candidateRuns) {
        started = started && run.startError.empty();
        late = late || run.timedOut;
    }
    if (!started) {
        s.stopped = true;
        return false;
    }
    PathSum best = 0;
    f.fault = findDisagreement(t, f.runs, s.variables, &best);
    if (f.fault.empty()) {
        f.fault = findCandidateFault(t, best, s.candidates, f.candidateRuns);
    }
    // A run that the bound's own time stopped says nothing of the input.
    if (cut && late) {
        s.stopped = s.result.bounded = true;
        return false;
    }
    if (f.fault.empty() || faultKind(f.fault, s.candidates) != s.kind) {
        s.cleared.insert(key);
        return false;
    }
    s.result.smallest = std::move(f);
    return true;
}

bool fails(Search& s, const Task& t)
{
    const bool failed = showsFault(s, t);
    if (s.progress && s.result.runs > 0) {
        s.progress(s.result);
    }
    return failed;
}

// The smallest N found to fail: a bisection, whose upper end always fails,
// then single steps down past any N it jumped over.
void shrinkN(Search& s)
{
    const Task t = s.result.smallest.task;
    int lo = 1, hi = t.n;
    // Invariant: hi fails, and every N below lo that was tried did not.
    while (lo < hi && !s.stopped) {
        const int mid = lo + (hi - lo) / 2;
        if (fails(s, Task{mid, t.b, t.p})) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    while (hi > 1 && fails(s, Task{hi - 1, t.b, t.p})) {
        --hi;
    }
}

// Takes the first of the smaller values of P (or B) that fails, if any.
bool shrinkValue(Search& s, bool ofP)
{
    const Task t = s.result.smallest.task;
    for (const int v : smallerValues(ofP ? t.p : t.b, !ofP)) {
        if (fails(s, ofP ? Task{t.n, t.b, v} : Task{t.n, v, t.p})) {
            return true;
        }
    }
    return false;
}

} // namespace

std::string faultKind(const std::string& fault, const std::vector<Candidate>& candidates)
{
    for (std::size_t k = 0; k < candidates.size(); ++k) {
        const std::string who = candidateName(k, candidates[k]) + ": ";
        if (!startsWith(fault, who)) {
            continue;
        }
        const std::string rest = fault.substr(who.size());
        if (startsWith(rest, "run failed: ")) {
            return who + "run failed";
        }
        // "line L: RULE: DETAIL"
        const std::size_t from = rest.find(": ");
        if (from == std::string::npos) {
            return fault;
        }
        return who + rest.substr(from + 2, rest.find(": ", from + 2) - from - 2);
    }
    for (const char* name : programNames) {
        if (startsWith(fault, name + std::string(": ")) || startsWith(fault, name + std::string(" with "))) {
            return name;
        }
    }
    // "best sums differ: X prints s, Y prints t" and "X and Y print
    // different paths: ...", where the rest is numbers: the pair, in the
    // order named. No program's name is part of another's.
    std::vector<std::pair<std::size_t, std::string>> named;
    for (const char* name : programNames) {
        if (const std::size_t at = fault.find(name); at != std::string::npos) {
            named.emplace_back(at, name);
        }
    }
    std::sort(named.begin(), named.end());
    std::string pair = startsWith(fault, "best sums differ: ") ? "sums of" : "paths of";
    for (const auto& [at, name] : named) {
        pair += " " + name;
    }
    return named.size() == 2 ? pair : fault;
}

bool smallerTask(const Task& a, const Task& b)
{
    return std::tuple{a.n, sizeOf(a.p), sizeOf(a.b)} < std::tuple{b.n, sizeOf(b.p), sizeOf(b.b)};
}

Shrunk shrinkFinding(const ProgramPaths& paths, const std::vector<Candidate>& candidates, const Finding& found,
                     double timeoutSeconds, const std::vector<std::string>& variables, const ShrinkBound& bound,
                     const std::function<void(const Shrunk&)>& progress)
{
    Search s{paths,
             candidates,
             timeoutSeconds,
             variables,
             bound,
             progress,
             faultKind(found.fault, candidates),
             Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(bound.seconds)),
             Shrunk{found, 0, false},
             false,
             {}};
    // Each round takes N, then P, then B as far down as they go; a round
    // that takes none of them leaves nothing smaller to try.
    for (bool changed = true; changed && !s.stopped;) {
        const Task before = s.result.smallest.task;
        shrinkN(s);
        while (shrinkValue(s, true)) {
        }
        while (shrinkValue(s, false)) {
        }
        changed = smallerTask(s.result.smallest.task, before);
    }
    return s.result;
}
