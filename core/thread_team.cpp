#include "core/thread_team.h"

#include <atomic>
#include <cstdint>

#include <pthread.h>

int teamSize = 1;

namespace {

// A job is announced by raising jobSerial (release; a worker's acquire load
// of it pairs with that and sees jobFunction and whatever the job's caller
// prepared). A worker may wake for a job that has closed and that the main
// thread has moved on from, so what it reads before entering a job is
// atomic: the serial, the entry word and stopping. jobFunction and busy are
// read only inside a job, which the main thread does not change while
// anyone is inside. Only the main thread announces jobs, never from inside
// one (runOnTeam is not re-entered), so there is one job at a time. The
// serial is unsigned and compared only for equality, so that it may wrap.
std::atomic<unsigned> jobSerial{0};
void (*jobFunction)(int) = nullptr;
std::atomic<bool> stopping{false};
bool busy = false;

// Who is inside the current job, in one word: the job's serial, whether the
// main thread has closed it, and how many workers are in it. A worker enters
// only an open job of the serial it was woken for, so the main thread, once
// it has closed the job, waits for those inside and not for workers still
// waking up; a job never needs more members than whoever comes.
//
// The tag holds the serial's low bits only, so a worker that slept through
// 2^21 jobs may take the open job for its own. That is harmless: the tag is
// stored with release after the job's fields, and the worker's acquire of
// the word pairs with it, so such a worker runs the open job as any member
// would, with its fields in view.
std::atomic<unsigned> jobEntry{0};
constexpr unsigned INSIDE_MASK = (1u << 10) - 1;
constexpr unsigned CLOSED = 1u << 10;
constexpr int SERIAL_SHIFT = 11;
// Every worker may be inside a job at once without the count reaching the
// closed bit.
static_assert(MAX_TEAM - 1 <= INSIDE_MASK, "the entry word counts at most INSIDE_MASK workers");

unsigned entryTag(unsigned serial)
{
    return serial << SERIAL_SHIFT;
}

bool enterJob(unsigned serial)
{
    unsigned entry = jobEntry.load(std::memory_order_acquire);
    while ((entry & ~INSIDE_MASK) == entryTag(serial)) {
        if (jobEntry.compare_exchange_weak(entry, entry + 1, std::memory_order_acq_rel)) {
            return true;
        }
    }
    return false;
}

// Workers that have seen the end of the team. The threads are detached, so
// that the end waits only for this count and not for the system to take
// each thread's stack back.
std::atomic<unsigned> workersEnded{0};

// Waits until value is no longer seen: a spin, then a sleep. Whoever changes
// the value wakes the sleepers. The spin, 2^14 pauses, lasts about half a
// millisecond on a 15-core EPYC, about what a sleeper takes to wake there:
// spinning as long as a wake costs keeps a wait within twice the best of
// the two, whether the next job comes soon or late.
void awaitChange(const std::atomic<unsigned>& value, unsigned seen)
{
    for (int spin = 0; spin < 1 << 14; ++spin) {
        if (value.load(std::memory_order_acquire) != seen) {
            return;
        }
        cpuRelax();
    }
    value.wait(seen, std::memory_order_acquire);
}

// seen: the last job announced before the worker started, which is not its.
void workerLoop(int member, unsigned seen)
{
    for (;;) {
        awaitChange(jobSerial, seen);
        seen = jobSerial.load(std::memory_order_acquire);
        if (stopping.load(std::memory_order_acquire)) {
            // The count is the last of the team's state this worker reads or
            // writes: once stopTeam has seen it, the team may start again
            // and nothing here would notice. The wake that follows touches
            // only the count's own word, which is static and outlives every
            // thread, so it is harmless even then.
            workersEnded.fetch_add(1, std::memory_order_acq_rel);
            workersEnded.notify_all();
            return;
        }
        if (enterJob(seen)) {
            jobFunction(member);
            jobEntry.fetch_sub(1, std::memory_order_acq_rel);
            jobEntry.notify_all();
        }
    }
}

// The last job announced before the team started; no job is announced while
// it starts, and each thread's creation orders this write before its start.
unsigned serialAtStart = 0;

void* workerStart(void* member)
{
    workerLoop(static_cast<int>(reinterpret_cast<std::intptr_t>(member)), serialAtStart);
    return nullptr;
}

} // namespace

void startTeam(int count)
{
    const int wanted = count < MAX_TEAM ? count : MAX_TEAM;
    if (teamSize >= wanted) {
        return;
    }
    // The POSIX start reports a thread it cannot have (no memory, address
    // space or process left) as a value. std::thread reports it by throwing,
    // and when not even the exception can be allocated the runtime aborts;
    // nothing on this path allocates.
    pthread_attr_t detached;
    if (pthread_attr_init(&detached) != 0) {
        return;
    }
    if (pthread_attr_setdetachstate(&detached, PTHREAD_CREATE_DETACHED) == 0) {
        serialAtStart = jobSerial.load(std::memory_order_relaxed);
        for (int member = teamSize; member < wanted; ++member) {
            pthread_t thread;
            if (pthread_create(&thread, &detached, workerStart,
                               reinterpret_cast<void*>(static_cast<std::intptr_t>(member))) != 0) {
                // The members started so far give the same answer, only later.
                break;
            }
            teamSize = member + 1;
        }
    }
    pthread_attr_destroy(&detached);
}

void stopTeam()
{
    if (teamSize == 1) {
        return;
    }
    // The count starts afresh before any worker can see the end: a worker
    // still waking for the last job may see it at once and count itself.
    workersEnded.store(0, std::memory_order_relaxed);
    stopping.store(true, std::memory_order_release);
    jobSerial.fetch_add(1, std::memory_order_release);
    jobSerial.notify_all();
    const unsigned workers = static_cast<unsigned>(teamSize - 1);
    for (unsigned ended; (ended = workersEnded.load(std::memory_order_acquire)) != workers;) {
        awaitChange(workersEnded, ended);
    }
    teamSize = 1;
    stopping.store(false, std::memory_order_relaxed);
}

bool teamBusy()
{
    return busy;
}

void runOnTeam(void (*job)(int member))
{
    busy = true;
    if (teamSize > 1) {
        jobFunction = job;
        const unsigned serial = jobSerial.load(std::memory_order_relaxed) + 1;
        jobEntry.store(entryTag(serial), std::memory_order_release);
        jobSerial.store(serial, std::memory_order_release);
        jobSerial.notify_all();
    }
    job(0);
    if (teamSize > 1) {
        for (unsigned entry = jobEntry.fetch_or(CLOSED, std::memory_order_acq_rel) | CLOSED;
             (entry & INSIDE_MASK) != 0; entry = jobEntry.load(std::memory_order_acquire)) {
            jobEntry.wait(entry, std::memory_order_acquire);
        }
    }
    busy = false;
}
