#include "team/thread_team.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

int teamSize = 1;

namespace {

// Tuning, chosen from the figures under the section of bench/tuning.md
// named beside it.
//
// A waiter spins this many pauses before it sleeps, about as long as a
// sleeper takes to wake: spinning as long as a wake costs keeps a wait
// within twice the best of the two, whether the next job comes soon or
// late ("Waiting for a job").
constexpr int WAIT_SPIN_PAUSES = 1 << 14;
// Every this many pauses of that spin the waiter yields its CPU: a member
// just woken, or a worker just created, may have been put on the CPU it
// spins on, and would otherwise wait there until the spin ends, while the
// job it is needed for waits for it. A yield with nobody else to run costs
// a small part of a round, so the spin stays as quick to see a change
// ("A waiter yields its CPU").
constexpr int YIELD_EVERY_PAUSES = 1 << 10;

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

// Waits until value is no longer seen: a spin of WAIT_SPIN_PAUSES pauses
// that yields the CPU after every YIELD_EVERY_PAUSES of them, then a sleep.
// Whoever changes the value wakes the sleepers; a yield only lets another
// thread run first, so a change is seen at the next load after it, as in
// the spin without yields.
void awaitChange(const std::atomic<unsigned>& value, unsigned seen)
{
    for (int spin = 1; spin <= WAIT_SPIN_PAUSES; ++spin) {
        if (value.load(std::memory_order_acquire) != seen) {
            return;
        }
        cpuRelax();
        if (spin % YIELD_EVERY_PAUSES == 0) {
            sched_yield();
        }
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
            return;
        }
        if (enterJob(seen)) {
            jobFunction(member);
            jobEntry.fetch_sub(1, std::memory_order_acq_rel);
            jobEntry.notify_all();
        }
    }
}

// For each member, the last job announced before it was started, which is
// not its: none when the team is started on its own, the one before the job
// that starts it otherwise, so that it joins that job. Written before the
// member's thread is created, which orders the write before the thread's
// read, and not again until that thread has been joined.
unsigned serialAtStart[MAX_TEAM];
// For each member, the CPU the thread that created it ran on just before,
// written and read as serialAtStart is.
int creatorCpu[MAX_TEAM];

// A thread created on the CPU its creator runs on may run first there, while
// the creator, with the other workers still to start, waits until the
// scheduler moves one of the two, and the whole team's start with it
// (bench/tuning.md, "A worker leaves its creator's CPU"). Such a worker
// moves itself to another of its CPUs at once and then allows itself all
// of them again, which moves it no further.
//
// Where the kernel refuses the second mask (it has no memory for it, or a
// change of the process's CPU set leaves none of them), the worker stays
// on the others for the rest of its life: a member's CPUs decide when its
// share is done, never what it computes, and the one CPU it does without is
// the one the main thread, a member of every job, works on. Leaving the
// team instead would hand its share to the others all the same, and
// trying again would most likely meet the same refusal.
std::atomic<int> keptOffCreatorsCpu{0};

void leaveCreatorsCpu(int cpu)
{
    cpu_set_t allowed;
    if (sched_getcpu() != cpu || sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) < 2) {
        return;
    }
    cpu_set_t others = allowed;
    CPU_CLR(cpu, &others);
    if (sched_setaffinity(0, sizeof others, &others) != 0) {
        return;
    }
    if (sched_setaffinity(0, sizeof allowed, &allowed) != 0) {
        keptOffCreatorsCpu.fetch_add(1, std::memory_order_relaxed);
    }
}

void* workerStart(void* member)
{
    const int m = static_cast<int>(reinterpret_cast<std::intptr_t>(member));
    leaveCreatorsCpu(creatorCpu[m]);
    workerLoop(m, serialAtStart[m]);
    return nullptr;
}

// The workers' stacks, in one mapping made while the main thread runs alone:
// slot k, for member k + 1, at stackArea + k * (guardBytes + stackBytes),
// its guard page first. A stack mapped by the C library for each thread is
// a change of the mappings per thread, made while the threads started
// before it run, and each such change flushes the address translations of
// every core they run on, which slows a large team's start (bench/tuning.md,
// "The workers' stacks"). The C library neither unmaps nor
// clears a stack it was given, so the threads are joined, and the next team
// takes the same slots.
char* stackArea = nullptr;
int stackSlots = 0;
std::size_t stackBytes = 0;
std::size_t guardBytes = 0;
pthread_t workers[MAX_TEAM];
// The main thread and the workers started: members startedMembers ..
// teamSize-1 wait to be started by the next job.
int startedMembers = 1;

// Slots for members 1 .. wanted-1 where they can be had, in a new mapping
// when the one there is too small; a member without a slot gets a stack of
// the C library's. Only while no worker runs.
void mapStacks(const pthread_attr_t& defaults, int wanted)
{
    if (wanted - 1 <= stackSlots) {
        return;
    }
    const long page = sysconf(_SC_PAGESIZE);
    std::size_t bytes = 0;
    if (page <= 0 || pthread_attr_getstacksize(&defaults, &bytes) != 0 || bytes == 0) {
        return;
    }
    const std::size_t guard = static_cast<std::size_t>(page);
    const std::size_t stack = (bytes + guard - 1) / guard * guard;
    const std::size_t total = static_cast<std::size_t>(wanted - 1) * (guard + stack);
    void* const area =
        mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (area == MAP_FAILED) {
        return;
    }
    char* const base = static_cast<char*>(area);
    for (int k = 0; k < wanted - 1; ++k) {
        if (mprotect(base + static_cast<std::size_t>(k) * (guard + stack), guard, PROT_NONE) != 0) {
            munmap(area, total);
            return;
        }
    }
    if (stackArea != nullptr) {
        munmap(stackArea, static_cast<std::size_t>(stackSlots) * (guardBytes + stackBytes));
    }
    stackArea = base;
    stackSlots = wanted - 1;
    guardBytes = guard;
    stackBytes = stack;
}

// own: attributes for a thread on a stack of the mapping, defaults for one
// on the C library's.
bool startWorker(int member, unsigned seen, pthread_attr_t& own, const pthread_attr_t& defaults)
{
    serialAtStart[member] = seen;
    creatorCpu[member] = sched_getcpu();
    const pthread_attr_t* attributes = &defaults;
    if (member - 1 < stackSlots) {
        char* const stack = stackArea + static_cast<std::size_t>(member - 1) * (guardBytes + stackBytes) + guardBytes;
        if (pthread_attr_setstack(&own, stack, stackBytes) == 0) {
            attributes = &own;
        }
    }
    return pthread_create(&workers[member], attributes, workerStart,
                          reinterpret_cast<void*>(static_cast<std::intptr_t>(member))) == 0;
}

// Starts the workers of members startedMembers .. wanted-1, each taking
// jobs announced after seen. The POSIX start reports a thread it cannot have
// (no memory, address space or process left) as a value. std::thread reports
// it by throwing, and when not even the exception can be allocated the
// runtime aborts; nothing on this path takes heap memory, and the stacks'
// mapping, when it cannot be had, leaves each thread to the C library's
// stack. A thread that cannot be started ends the starting: the members
// started so far give the same answers, only later.
void startWorkers(int wanted, unsigned seen)
{
    pthread_attr_t defaults;
    if (pthread_attr_init(&defaults) != 0) {
        return;
    }
    pthread_attr_t own;
    if (pthread_attr_init(&own) != 0) {
        pthread_attr_destroy(&defaults);
        return;
    }
    if (startedMembers == 1) {
        mapStacks(defaults, wanted);
    }
    for (int member = startedMembers; member < wanted; ++member) {
        if (!startWorker(member, seen, own, defaults)) {
            break;
        }
        startedMembers = member + 1;
        // The new thread may have been queued on this CPU, behind its
        // creator, which leaves it there until the scheduler moves one of
        // the two, and the job it was started for without it: yielding
        // lets it run at once, and leaveCreatorsCpu then moves it off. A
        // thread queued elsewhere leaves nothing to yield to, and the
        // creator goes on at once ("A worker leaves its creator's CPU").
        sched_yield();
    }
    pthread_attr_destroy(&own);
    pthread_attr_destroy(&defaults);
}

int membersFor(int count)
{
    return count < MAX_TEAM ? count : MAX_TEAM;
}

} // namespace

void startTeam(int count)
{
    // Members still to be started by a job are started now as well.
    const int wanted = std::max(membersFor(count), teamSize);
    if (startedMembers < wanted) {
        // No job is announced while they start.
        startWorkers(wanted, jobSerial.load(std::memory_order_relaxed));
    }
    teamSize = startedMembers;
}

void startTeamWithNextJob(int count)
{
    teamSize = std::max(membersFor(count), teamSize);
}

void stopTeam()
{
    if (teamSize == 1) {
        return;
    }
    stopping.store(true, std::memory_order_release);
    jobSerial.fetch_add(1, std::memory_order_release);
    jobSerial.notify_all();
    // Once joined, a worker is off its stack for good, and its slot free.
    for (int member = 1; member < startedMembers; ++member) {
        pthread_join(workers[member], nullptr);
    }
    startedMembers = 1;
    teamSize = 1;
    stopping.store(false, std::memory_order_relaxed);
}

bool teamBusy()
{
    return busy;
}

int workersKeptOffTheirCreatorsCpu()
{
    return keptOffCreatorsCpu.load(std::memory_order_relaxed);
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
        if (startedMembers < teamSize) {
            // Started now, each worker sees this job announced and joins it
            // as soon as it runs, while the main thread starts the next: a
            // sweep's first tiles are few, and the members that come first
            // run them while the others are still being started.
            startWorkers(teamSize, serial - 1);
        }
    }
    job(0);
    if (teamSize > 1) {
        // The main thread has nothing else to do, and the members still
        // inside are mostly about to leave: it spins before it sleeps,
        // since waking it would take about as long again (bench/tuning.md,
        // "The main thread at a job's close").
        for (unsigned entry = jobEntry.fetch_or(CLOSED, std::memory_order_acq_rel) | CLOSED; (entry & INSIDE_MASK) != 0;
             entry = jobEntry.load(std::memory_order_acquire)) {
            awaitChange(jobEntry, entry);
        }
    }
    // Members that could not be started are counted out only now, while
    // nobody is inside a job, the only time teamSize changes.
    teamSize = startedMembers;
    busy = false;
}
