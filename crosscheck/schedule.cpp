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
        if (runs[q].execError != 0) return cannotRunProgram(q, paths[q], runs[q].execError);
        if (!runs[q].startError.empty()) return std::string("cannot run ") + programNames[q] + ": " + runs[q].startError;
    }
    for (std::size_t k = 0; k < candidates.size(); ++k) {
        if (candidateRuns[k].execError != 0) return cannotRunCandidate(k, candidates[k], candidateRuns[k].execError);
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
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return jobs;
    unsigned long long open = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec)) {
        ++open;
    }
    if (ec) return jobs;
    const unsigned long long perInput = 3 * (programs - 1) + 8;
    const unsigned long long room = limit.rlim_cur > open ? limit.rlim_cur - open : 0;
    return static_cast<unsigned>(std::clamp<unsigned long long>(room / perInput, 1, jobs));
}

} // namespace

unsigned long long defaultMemoryBudget()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long size = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || size <= 0) return 4ull << 30;
    return static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(size) / 2;
}

Outcome checkInputs(const ProgramPaths& paths, const std::vector<Candidate>& candidates, const Schedule& schedule,
                    const std::function<void(const Progress&)>& progress)
{
    const Clock::time_point start = Clock::now();
    std::size_t jobs = jobsWithinDescriptors(schedule.jobs, PROGRAM_COUNT + candidates.size());
    const std::vector<std::string> variables = korvelVariablesInForce();
    std::mt19937_64 gen(schedule.seed);
    std::mutex mutex;
    std::condition_variable changed;
    std::list<Trial> running;
    std::uint64_t drawn = 0;
    unsigned long long inUse = 0;
    Progress shown{0, schedule.count, 0, 0};
    Outcome outcome;
    outcome.heldTo.assign(candidates.size(), 0);
    outcome.largestHeld.assign(candidates.size(), 0);
    bool stop = false;  // a fault or a trouble was seen: start nothing more
    // Inputs to start again, by index; they go before any new one.
    struct Retry {
        Task task;
        int aloneFailures;
    };
    std::map<std::uint64_t, Retry> retries;
    // Inputs are started strictly in order, so when the earliest fault seen
    // is at index f every input before f has been started; once all running
    // ones are done, the earliest fault among them is the first overall.
    auto keep = [&](Trial& t) {
        if (t.starved && (!t.alone || t.aloneFailures + 1 < startAttemptsAlone)) {
            // Fewer inputs at once from now on, so that the ones running
            // leave room for this one, which starts again before any new one.
            jobs = std::max<std::size_t>(1, std::min<std::size_t>(jobs, running.size() - 1));
            retries.emplace(t.index, Retry{t.task, t.aloneFailures + (t.alone ? 1 : 0)});
            return;
        }
        if (!t.trouble.empty()) {
            if (outcome.trouble.empty()) outcome.trouble = t.trouble;
            stop = true;
        } else if (!t.fault.empty()) {
            if (!outcome.disagreement || t.index < outcome.index) {
                outcome.disagreement = true;
                outcome.index = t.index;
                outcome.task = t.task;
                outcome.runs = t.runs;
                outcome.candidateRuns = t.candidateRuns;
                outcome.fault = t.fault;
            }
            stop = true;
        }
        ++shown.done;
        shown.largestN = std::max(shown.largestN, t.task.n);
        outcome.largestN = shown.largestN;
        for (std::size_t k = 0; k < candidates.size(); ++k) {
            if (!givenTo(candidates[k], t.task.n)) continue;
            ++outcome.heldTo[k];
            outcome.largestHeld[k] = std::max(outcome.largestHeld[k], t.task.n);
        }
    };
    Task next{};
    bool haveNext = false;

    std::unique_lock lock(mutex);
    for (;;) {
        for (auto it = running.begin(); it != running.end();) {
            if (!it->finished) {
                ++it;
                continue;
            }
            if (it->worker.joinable()) {
                lock.unlock();
                it->worker.join();
                lock.lock();
            }
            keep(*it);
            inUse -= it->need;
            it = running.erase(it);
        }
        if (!stop && !haveNext && drawn < schedule.count) {
            next = drawTask(gen, schedule.maxN, !variables.empty());
            haveNext = true;
        }
        for (;;) {
            // An input to start again must run even after a fault, if it
            // comes before the fault: the report is of the first one.
            const bool again = !retries.empty() && (!stop || (outcome.trouble.empty() && outcome.disagreement &&
                                                               retries.begin()->first < outcome.index));
            if (!again && (stop || !haveNext)) break;
            const Task task = again ? retries.begin()->second.task : next;
            if (running.size() >= jobs || (!running.empty() && inUse + memoryNeed(task.n) > schedule.memoryBudget)) {
                break;
            }
            if (again && running.empty() && retries.begin()->second.aloneFailures > 0) {
                // Alone and still short of resources: a moment for whatever
                // else holds them.
                lock.unlock();
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                lock.lock();
            }
            Trial& t = running.emplace_back();
            t.index = again ? retries.begin()->first : drawn;
            t.alone = running.size() == 1;
            t.aloneFailures = again ? retries.begin()->second.aloneFailures : 0;
            t.task = task;
            t.need = memoryNeed(task.n);
            inUse += t.need;
            const double timeout = schedule.timeoutSeconds > 0 ? schedule.timeoutSeconds : defaultTimeout(task.n);
            auto work = [&paths, &candidates, &variables, &mutex, &changed, &t, timeout] {
                ProgramRuns runs;
                std::vector<ProgramRun> candidateRuns;
                std::string fault, trouble;
                bool starved = false;
                try {
                    runs = runPrograms(paths, candidates, t.task, timeout, variables, candidateRuns);
                    trouble = startTrouble(paths, runs, candidates, candidateRuns);
                    PathSum best = 0;
                    if (trouble.empty()) fault = findDisagreement(t.task, runs, variables, &best);
                    if (trouble.empty() && fault.empty()) {
                        fault = findCandidateFault(t.task, best, candidates, candidateRuns);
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
                const std::lock_guard guard(mutex);
                t.starved = starved;
                t.runs = std::move(runs);
                t.candidateRuns = std::move(candidateRuns);
                t.fault = std::move(fault);
                t.trouble = std::move(trouble);
                t.finished = true;
                changed.notify_all();
            };
            try {
                t.worker = std::thread(work);
            } catch (const std::system_error&) {
                // A thread that cannot be had (a process or address-space
                // limit) only slows the run down: the input waits for a
                // running one to end, and with none running it runs here.
                if (running.size() > 1) {
                    inUse -= t.need;
                    running.pop_back();
                    jobs = std::max<std::size_t>(1, running.size());
                    break;
                }
                lock.unlock();
                work();
                lock.lock();
            }
            if (again) {
                retries.erase(retries.begin());
            } else {
                ++drawn;
                haveNext = false;
                if (drawn < schedule.count) {
                    next = drawTask(gen, schedule.maxN, !variables.empty());
                    haveNext = true;
                }
            }
        }
        // With none running, every input left to start again has been
        // started or is past the first fault.
        if (running.empty()) break;
        if (progress) {
            shown.elapsed = std::chrono::duration<double>(Clock::now() - start).count();
            const Progress copy = shown;
            lock.unlock();
            progress(copy);
            lock.lock();
            changed.wait_for(lock, std::chrono::milliseconds(200), [&] {
                return std::any_of(running.begin(), running.end(), [](const Trial& t) { return t.finished; });
            });
        } else {
            changed.wait(lock, [&] {
                return std::any_of(running.begin(), running.end(), [](const Trial& t) { return t.finished; });
            });
        }
    }
    if (progress) {
        shown.elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        shown.last = true;
        lock.unlock();
        progress(shown);
    }
    return outcome;
}
