#include "crosscheck/schedule.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>
#include <unistd.h>

#include "crosscheck/verdict.h"

namespace {

using Clock = std::chrono::steady_clock;

// One input in flight. Its worker thread fills the results and sets
// finished under the shared mutex.
struct Trial {
    std::uint64_t index = 0;
    Task task{};
    unsigned long long need = 0;
    ProgramRuns runs;
    std::string fault;
    std::string trouble;
    bool finished = false;
    std::thread worker;
};

std::string startTrouble(const ProgramRuns& runs)
{
    for (int q = 0; q < PROGRAM_COUNT; ++q) {
        if (!runs[q].startError.empty()) return std::string("cannot run ") + programNames[q] + ": " + runs[q].startError;
    }
    return "";
}

} // namespace

unsigned long long defaultMemoryBudget()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long size = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || size <= 0) return 4ull << 30;
    return static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(size) / 2;
}

Outcome checkInputs(const ProgramPaths& paths, const Schedule& schedule,
                    const std::function<void(const Progress&)>& progress)
{
    const Clock::time_point start = Clock::now();
    std::mt19937_64 gen(schedule.seed);
    std::mutex mutex;
    std::condition_variable changed;
    std::list<Trial> running;
    std::uint64_t drawn = 0;
    unsigned long long inUse = 0;
    Progress shown{0, schedule.count, 0, 0};
    Outcome outcome;
    bool stop = false;  // a fault or a trouble was seen: start nothing more
    // Inputs are started strictly in order, so when the earliest fault seen
    // is at index f every input before f has been started; once all running
    // ones are done, the earliest fault among them is the first overall.
    auto keep = [&](Trial& t) {
        if (!t.trouble.empty()) {
            if (outcome.trouble.empty()) outcome.trouble = t.trouble;
            stop = true;
        } else if (!t.fault.empty()) {
            if (!outcome.disagreement || t.index < outcome.index) {
                outcome.disagreement = true;
                outcome.index = t.index;
                outcome.task = t.task;
                outcome.runs = t.runs;
                outcome.fault = t.fault;
            }
            stop = true;
        }
        ++shown.done;
        shown.largestN = std::max(shown.largestN, t.task.n);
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
            lock.unlock();
            it->worker.join();
            lock.lock();
            keep(*it);
            inUse -= it->need;
            it = running.erase(it);
        }
        if (!stop && !haveNext && drawn < schedule.count) {
            next = drawTask(gen, schedule.maxN);
            haveNext = true;
        }
        while (!stop && haveNext && running.size() < schedule.jobs &&
               (running.empty() || inUse + memoryNeed(next.n) <= schedule.memoryBudget)) {
            Trial& t = running.emplace_back();
            t.index = drawn++;
            t.task = next;
            t.need = memoryNeed(next.n);
            inUse += t.need;
            const double timeout = schedule.timeoutSeconds > 0 ? schedule.timeoutSeconds : defaultTimeout(next.n);
            t.worker = std::thread([&paths, &mutex, &changed, &t, timeout] {
                ProgramRuns runs;
                std::string fault, trouble;
                try {
                    runs = runPrograms(paths, t.task, timeout);
                    trouble = startTrouble(runs);
                    if (trouble.empty()) fault = findDisagreement(t.task, runs);
                } catch (const std::exception& e) {
                    trouble = e.what();
                }
                const std::lock_guard guard(mutex);
                t.runs = std::move(runs);
                t.fault = std::move(fault);
                t.trouble = std::move(trouble);
                t.finished = true;
                changed.notify_all();
            });
            haveNext = false;
            if (drawn < schedule.count) {
                next = drawTask(gen, schedule.maxN);
                haveNext = true;
            }
        }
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
