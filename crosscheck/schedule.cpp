#include "crosscheck/schedule.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <list>
#include <map>
#include <mutex>
#include <new>
#include <random>
#include <stdexcept>
#include <sys/resource.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "crosscheck/verdict.h"

namespace {

using Clock = std::chrono::steady_clock;

// Tries to start an input's programs at a process or descriptor limit with
// no other input running; while others run, it waits for them instead.
constexpr int startAttemptsAlone = 5;

// One input in flight. Its worker thread fills the results and sets
// finished under the shared mutex.
struct Trial {
    std::uint64_t index = 0;
    Task task{};
    unsigned long long need = 0;
    ProgramRuns runs;
    std::vector<ProgramRun> candidateRuns;
    std::string fault;
    std::string trouble;
    bool starved = false; // the programs could not be started for want of resources
    bool alone = false;   // no other input ran when it started
    int aloneFailures = 0;
    bool finished = false;
    std::thread worker;
};

std::string startTrouble(const ProgramPaths& paths, const ProgramRuns& runs, const std::vector<Candidate>& candidates,
                         const std::vector<ProgramRun>& candidateRuns)
{
    for (int q = 0; q < PROGRAM_COUNT; ++q) {
        if (runs[q].execError != 0) {
            return cannotRunProgram(q, paths[q], runs[q].execError);
        }
        if (!runs[q].startError.empty()) {
            return std::string("cannot run ") + programNames[q] + ": " + runs[q].startError;
        }
    }
    for (std::size_t k = 0; k < candidates.size(); ++k) {
        if (candidateRuns[k].execError != 0) {
            return cannotRunCandidate(k, candidates[k], candidateRuns[k].execError);
        }
        if (!candidateRuns[k].startError.empty()) {
            return "cannot run " + candidateName(k, candidates[k]) + ": " + candidateRuns[k].startError;
        }
    }
    return "";
}

// Inputs that may start their programs at once within the descriptor limit.
// An input of k programs holds at most 3(k-1)+8 descriptors while it starts
// them (three for each one started before, eight for the pipes of the next;
// a child closes the parent's four ends before it copies its own four): 17
// for the four. An input that cannot get them fails as a program that cannot
// be run, so the jobs are kept within the limit instead. At least one always
// runs.
unsigned jobsWithinDescriptors(unsigned jobs, std::size_t programs)
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return jobs;
    }
    unsigned long long open = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec)) {
        ++open;
    }
    if (ec) {
        return jobs;
    }
    const unsigned long long perInput = 3 * (programs - 1) + 8;
    const unsigned long long room = limit.rlim_cur > open ? limit.rlim_cur - open : 0;
    return static_cast<unsigned>(std::clamp<unsigned long long>(room / perInput, 1, jobs));
}

} // namespace

unsigned long long defaultMemoryBudget()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long size = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || size <= 0) {
        return 4ull << 30;
    }
    return static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(size) / 2;
}

namespace {

// Inputs to start again, by index; they go before any new one.
struct Retry {
    Task task;
    int aloneFailures;
};

// What checkInputs keeps while the inputs run. The fields below mutex are
// read and written under it, but for the inputs' own threads, which read
// only the fields above it.
struct Scheduling {
    const ProgramPaths& paths;
    const std::vector<Candidate>& candidates;
    const Schedule& schedule;
    const std::vector<std::string> variables = korvelVariablesInForce();
    std::mutex mutex{};
    std::condition_variable changed{};
    Clock::time_point start = Clock::now();
    std::size_t jobs = 0;
    std::mt19937_64 gen{schedule.seed};
    std::list<Trial> running{};
    std::uint64_t drawn = 0;
    unsigned long long inUse = 0;
    Progress shown{0, schedule.count, 0, 0};
    Outcome outcome{};
    bool stop = false; // a fault or a trouble was seen: start nothing more
    std::map<std::uint64_t, Retry> retries{};
    Task next{};
    bool haveNext = false;
};

// Takes a finished input's result into the outcome, or puts it back among
// the inputs to start again.
// Inputs are started strictly in order, so when the earliest fault seen
// is at index f every input before f has been started; once all running
// ones are done, the earliest fault among them is the first overall.
void keep(Scheduling& s, Trial& t)
{
    Outcome& outcome = s.outcome;
    if (t.starved && (!t.alone || t.aloneFailures + 1 < startAttemptsAlone)) {
        // Fewer inputs at once from now on, so that the ones running
        // leave room for this one, which starts again before any new one.
        s.jobs = std::max<std::size_t>(1, std::min<std::size_t>(s.jobs, s.running.size() - 1));
        s.retries.emplace(t.index, Retry{t.task, t.aloneFailures + (t.alone ? 1 : 0)});
        return;
    }
    if (!t.trouble.empty()) {
        if (outcome.trouble.empty()) {
            outcome.trouble = t.trouble;
        }
        s.stop = true;
    } else if (!t.fault.empty()) {
        if (!outcome.disagreement || t.index < outcome.index) {
            outcome.disagreement = true;
            outcome.index = t.index;
            outcome.task = t.task;
            outcome.runs = t.runs;
            outcome.candidateRuns = t.candidateRuns;
            outcome.fault = t.fault;
        }
        s.stop = true;
    }
    ++s.shown.done;
    s.shown.largestN = std::max(s.shown.largestN, t.task.n);
    outcome.largestN = s.shown.largestN;
    for (std::size_t k = 0; k < s.candidates.size(); ++k) {
        if (!givenTo(s.candidates[k], t.task.n)) {
            continue;
        }
        ++outcome.heldTo[k];
        outcome.largestHeld[k] = std::max(outcome.largestHeld[k], t.task.n);
    }
}

// Joins the inputs that have finished and keeps their results.
void collectFinished(Scheduling& s, std::unique_lock<std::mutex>& lock)
{
    for (auto it = s.running.begin(); it != s.running.end();) {
        if (!it->finished) {
            ++it;
            continue;
        }
        if (it->worker.joinable()) {
            lock.unlock();
            it->worker.join();
            lock.lock();
        }
        keep(s, *it);
        s.inUse -= it->need;
        it = s.running.erase(it);
    }
}

// Runs one input's programs and judges them, then hands the result over
// under the mutex; on the input's own thread, or on the calling one.
void runTrial(Scheduling& s, Trial& t, double timeout)
{
    ProgramRuns runs;
    std::vector<ProgramRun> candidateRuns;
    std::string fault, trouble;
    bool starved = false;
    try {
        runs = runPrograms(s.paths, s.candidates, t.task, timeout, s.variables, candidateRuns);
        trouble = startTrouble(s.paths, runs, s.candidates, candidateRuns);
        PathSum best = 0;
        if (trouble.empty()) {
            fault = findDisagreement(t.task, runs, s.variables, &best);
        }
        if (trouble.empty() && fault.empty()) {
            fault = findCandidateFault(t.task, best, s.candidates, candidateRuns);
        }
    } catch (const StartLimit& e) {
        starved = true;
        trouble = e.what();
    } catch (const std::bad_alloc&) {
        // Short of address space, like a thread that cannot start.
        starved = true;
        trouble = "out of memory";
    } catch (const std::exception& e) {
        trouble = e.what();
    }
    const std::lock_guard guard(s.mutex);
    t.starved = starved;
    t.runs = std::move(runs);
    t.candidateRuns = std::move(candidateRuns);
    t.fault = std::move(fault);
    t.trouble = std::move(trouble);
    t.finished = true;
    s.changed.notify_all();
}

// Starts task, again from the retries or the next one drawn, on a thread
// of its own; false when no thread could be had and others run, and the
// task then waits for one of them to end.
bool startTrial(Scheduling& s, std::unique_lock<std::mutex>& lock, bool again, const Task& task)
{
    if (again && s.running.empty() && s.retries.begin()->second.aloneFailures > 0) {
        // Alone and still short of resources: a moment for whatever
        // else holds them.
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        lock.lock();
    }
    Trial& t = s.running.emplace_back();
    t.index = again ? s.retries.begin()->first : s.drawn;
    t.alone = s.running.size() == 1;
    t.aloneFailures = again ? s.retries.begin()->second.aloneFailures : 0;
    t.task = task;
    t.need = memoryNeed(task.n);
    s.inUse += t.need;
    const double timeout = s.schedule.timeoutSeconds > 0 ? s.schedule.timeoutSeconds : defaultTimeout(task.n);
    try {
        t.worker = std::thread([&s, &t, timeout] { runTrial(s, t, timeout); });
    } catch (const std::system_error&) {
        // A thread that cannot be had (a process or address-space
        // limit) only slows the run down: the input waits for a
        // running one to end, and with none running it runs here.
        if (s.running.size() > 1) {
            s.inUse -= t.need;
            s.running.pop_back();
            s.jobs = std::max<std::size_t>(1, s.running.size());
            return false;
        }
        lock.unlock();
        runTrial(s, t, timeout);
        lock.lock();
    }
    return true;
}

// Starts inputs while the jobs and the memory budget leave room: those to
// start again first, then new ones in order.
void startWhatFits(Scheduling& s, std::unique_lock<std::mutex>& lock)
{
    for (;;) {
        // An input to start again must run even after a fault, if it
        // comes before the fault: the report is of the first one.
        const bool again = !s.retries.empty() && (!s.stop || (s.outcome.trouble.empty() && s.outcome.disagreement &&
                                                              s.retries.begin()->first < s.outcome.index));
        if (!again && (s.stop || !s.haveNext)) {
            break;
        }
        const Task task = again ? s.retries.begin()->second.task : s.next;
        if (s.running.size() >= s.jobs ||
            (!s.running.empty() && s.inUse + memoryNeed(task.n) > s.schedule.memoryBudget)) {
            break;
        }
        if (!startTrial(s, lock, again, task)) {
            break;
        }
        if (again) {
            s.retries.erase(s.retries.begin());
        } else {
            ++s.drawn;
            s.haveNext = false;
            if (s.drawn < s.schedule.count) {
                s.next = drawTask(s.gen, s.schedule.maxN, !s.variables.empty());
                s.haveNext = true;
            }
        }
    }
}

// Waits until an input has finished, showing the progress meanwhile when
// asked to.
void waitForAFinish(Scheduling& s, std::unique_lock<std::mutex>& lock,
                    const std::function<void(const Progress&)>& progress)
{
    const auto anyFinished = [&s] {
        return std::any_of(s.running.begin(), s.running.end(), [](const Trial& t) { return t.finished; });
    };
    if (progress) {
        s.shown.elapsed = std::chrono::duration<double>(Clock::now() - s.start).count();
        const Progress copy = s.shown;
        lock.unlock();
        progress(copy);
        lock.lock();
        s.changed.wait_for(lock, std::chrono::milliseconds(200), anyFinished);
    } else {
        s.changed.wait(lock, anyFinished);
    }
}

} // namespace

Outcome checkInputs(const ProgramPaths& paths, const std::vector<Candidate>& candidates, const Schedule& schedule,
                    const std::function<void(const Progress&)>& progress)
{
    Scheduling s{paths, candidates, schedule};
    s.jobs = jobsWithinDescriptors(schedule.jobs, PROGRAM_COUNT + candidates.size());
    s.outcome.heldTo.assign(candidates.size(), 0);
    s.outcome.largestHeld.assign(candidates.size(), 0);
    std::unique_lock lock(s.mutex);
    for (;;) {
        collectFinished(s, lock);
        if (!s.stop && !s.haveNext && s.drawn < schedule.count) {
            s.next = drawTask(s.gen, schedule.maxN, !s.variables.empty());
            s.haveNext = true;
        }
        startWhatFits(s, lock);
        // With none running, every input left to start again has been
        // started or is past the first fault.
        if (s.running.empty()) {
            break;
        }
        waitForAFinish(s, lock, progress);
    }
    if (progress) {
        s.shown.elapsed = std::chrono::duration<double>(Clock::now() - s.start).count();
        s.shown.last = true;
        lock.unlock();
        progress(s.shown);
    }
    return s.outcome;
}
