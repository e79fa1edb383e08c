#include "crosscheck/group_registry.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "crosscheck/process.h"

namespace {

// ---- the process groups a termination signal must take down ----------

// Plain slots rather than a container: the signal handler may read only
// lock-free atomics. A child that finds no free slot just goes unlisted.
std::array<std::atomic<pid_t>, 4096> liveGroups{};

void listGroup(pid_t pid)
{
    for (std::atomic<pid_t>& slot : liveGroups) {
        pid_t empty = 0;
        if (slot.compare_exchange_strong(empty, pid)) {
            return;
        }
    }
}

// ---- what the programs leave behind ---------------------------------

// Set by adoptLeftProcesses: this process is the subreaper of its children,
// and every child it did not start itself is something a program left.
std::atomic<bool> adopting{false};

// The children started here and not reaped yet, in plain slots, so that
// nothing is allocated between a fork and its entry. A fork and its entry,
// and a sweep's reading of the children and its kills, each happen under
// the mutex: a sweep never takes a child just forked, not yet entered, for
// one that a program left. A child that finds no free slot goes unentered,
// and only a sweep on the thread that forked it could take it for one.
std::mutex startedMutex;
std::array<pid_t, 4096> started{};

// The children this process had before it adopted anything: a shell that
// execs korvel-crosscheck hands it the children it started, the writers of
// a process substitution <(...) among them, which are the caller's and not
// a program's and must live to write what korvel-crosscheck is to read.
// Written once by adoptLeftProcesses, before any run or handler, and
// cleared slot by slot once such a child is reaped, since its pid may then
// go to a process a program left; atomic for the signal handler's reads.
std::array<std::atomic<pid_t>, 1024> inherited{};

bool isInherited(pid_t pid)
{
    for (const std::atomic<pid_t>& slot : inherited) {
        if (slot.load() == pid) {
            return true;
        }
    }
    return false;
}

void forgetInherited(pid_t pid)
{
    for (std::atomic<pid_t>& slot : inherited) {
        pid_t was = pid;
        if (slot.compare_exchange_strong(was, 0)) {
            return;
        }
    }
}

// Both under startedMutex.
void enter(pid_t pid)
{
    for (pid_t& slot : started) {
        if (slot == 0) {
            slot = pid;
            return;
        }
    }
}

bool entered(pid_t pid)
{
    return std::find(started.begin(), started.end(), pid) != started.end();
}

long long nowNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

void pauseAMillisecond()
{
    const timespec millisecond{0, 1000000};
    nanosleep(&millisecond, nullptr);
}

// Calls take(pid) for each child of the main thread. What a program leaves
// comes back to the first live thread of this process, which is the main
// thread while the process runs; the programs themselves are children of
// the threads that forked them and do not show here unless that was the
// main thread. Async-signal-safe: the signal handler calls it too.
template <class Take>
void forEachAdopted(Take take)
{
    char path[64] = "/proc/self/task/";
    std::size_t at = std::strlen(path);
    char digits[24];
    std::size_t count = 0;
    for (long long pid = getpid(); pid > 0; pid /= 10) {
        digits[count++] = static_cast<char>('0' + pid % 10);
    }
    while (count > 0) {
        path[at++] = digits[--count];
    }
    std::memcpy(path + at, "/children", sizeof "/children");
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    char block[512];
    long long pid = 0;
    // Invariant: pid holds the digits of the number being read, which may
    // go on in the next block.
    for (;;) {
        const ssize_t n = read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        for (ssize_t k = 0; k < n; ++k) {
            if (block[k] >= '0' && block[k] <= '9') {
                pid = pid * 10 + (block[k] - '0');
            } else {
                if (pid > 0) {
                    take(static_cast<pid_t>(pid));
                }
                pid = 0;
            }
        }
    }
    if (pid > 0) {
        take(static_cast<pid_t>(pid));
    }
    close(fd);
}

// Whether the child pid still runs: false once it has ended, reaped or
// not. Async-signal-safe; it reaps nothing.
bool stillRunning(pid_t pid)
{
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}
// The signals whose default action ends the process and that come from
// outside it: kill(1), the terminal, a timer or a resource limit. Each is
// caught, so that the children's groups go first. Left out are SIGKILL,
// which cannot be caught (the children ask the kernel for their own death
// instead), the faults of this process's own code (SIGSEGV, SIGBUS, SIGILL,
// SIGFPE, SIGTRAP, SIGSYS, SIGABRT), whose state the sanitizers and a core
// dump must see as it was, and SIGPIPE, ignored while children run, so
// that a closed pipe is a failed write.
sigset_t terminatingSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ,
                    SIGIO, SIGPWR, SIGSTKFLT}) {
        sigaddset(&set, sig);
    }
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) {
        sigaddset(&set, sig);
    }
    return set;
}

// Children forked but not yet listed. A termination signal that arrives
// meanwhile waits for them to be listed, for a bounded while: the thread
// that forks holds the signals blocked over that stretch, so the handler
// runs on another thread, and the wait cannot be for itself.
std::atomic<int> unlistedChildren{0};

// Set by the handler before it reads unlistedChildren; a thread about to
// fork raises unlistedChildren before it reads this. Both sequentially
// consistent, so at least one of the two sees the other: the handler waits
// for that child to be listed, or the thread does not fork at all. No child
// can then be forked after the handler has gone through the list.
std::atomic<bool> dying{false};

// Runs with every terminating signal blocked on its thread; one that comes
// meanwhile runs this handler on another thread, and the two only kill the
// same groups twice. The default action comes back only once the groups
// are killed, since a second signal (two Ctrl-C, two kill(1)) that found it
// restored would end the process halfway through the list.
extern "C" void killGroupsAndDie(int sig)
{
    dying.store(true);
    // A thread between fork and listing runs on, since the signal is blocked
    // there; a clock bounds the wait, whatever the speed of the CPU.
    const long long listedBy = nowNanoseconds() + 1000000000LL;
    while (unlistedChildren.load() > 0 && nowNanoseconds() < listedBy) {
    }
    // Once a program is dead, what it started in other groups comes back
    // here and is killed in the next round, until nothing runs any more. A
    // process that does not die at SIGKILL only bounds the rounds.
    const long long giveUp = nowNanoseconds() + 2000000000LL;
    for (bool running = true; running;) {
        running = false;
        for (std::atomic<pid_t>& slot : liveGroups) {
            const pid_t pid = slot.load();
            if (pid <= 0) {
                continue;
            }
            kill(-pid, SIGKILL);
            running = running || (adopting.load() && stillRunning(pid));
        }
        if (adopting.load()) {
            forEachAdopted([&running](pid_t pid) {
                if (isInherited(pid)) {
                    return;
                }
                kill(-pid, SIGKILL);
                kill(pid, SIGKILL);
                running = running || stillRunning(pid);
            });
        }
        if (running && nowNanoseconds() >= giveUp) {
            break;
        }
        if (running) {
            pauseAMillisecond();
        }
    }
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
    // Pending on this thread, where it is blocked until the mask lets it
    // through: then its default action ends the process.
    raise(sig);
    sigset_t just;
    sigemptyset(&just);
    sigaddset(&just, sig);
    pthread_sigmask(SIG_UNBLOCK, &just, nullptr);
}

} // namespace

extern const sigset_t terminating = terminatingSignals();

pid_t forkEntered(sigset_t& before)
{
    // From the fork until the child's group is listed, a termination
    // signal must not find it missing (the child clears the mask again).
    pthread_sigmask(SIG_BLOCK, &terminating, &before);
    unlistedChildren.fetch_add(1);
    if (dying.load()) {
        // The handler is killing the groups and then ends the
        // process; a child forked now could miss the list. Its wait
        // is for the children being listed, not for this thread.
        unlistedChildren.fetch_sub(1);
        for (;;) {
            pause();
        }
    }
    // Locked by hand: the child, which execs or exits, leaves it alone.
    startedMutex.lock();
    const pid_t pid = fork();
    if (pid == 0) {
        return 0;
    }
    if (pid > 0) {
        enter(pid);
    }
    const int error = errno;
    startedMutex.unlock();
    if (pid < 0) {
        unlistedChildren.fetch_sub(1);
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        errno = error;
    }
    return pid;
}

void listForked(pid_t pid, const sigset_t& before)
{
    // Both sides set the group, so that it exists whichever runs first.
    setpgid(pid, pid);
    listGroup(pid);
    unlistedChildren.fetch_sub(1);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void unlistGroup(pid_t pid)
{
    for (std::atomic<pid_t>& slot : liveGroups) {
        pid_t listed = pid;
        if (slot.compare_exchange_strong(listed, 0)) {
            return;
        }
    }
}

void forgetStarted(pid_t pid)
{
    const std::lock_guard guard(startedMutex);
    std::replace(started.begin(), started.end(), pid, 0);
}

bool endLeftProcesses()
{
    if (!adopting.load()) {
        return false;
    }
    bool running = false;
    const std::lock_guard guard(startedMutex);
    forEachAdopted([&running](pid_t pid) {
        if (entered(pid)) {
            return;
        }
        if (isInherited(pid)) {
            // Reaped here, as its parent, once it has ended; never killed.
            if (waitpid(pid, nullptr, WNOHANG) != 0) {
                forgetInherited(pid);
            }
            return;
        }
        if (waitpid(pid, nullptr, WNOHANG) != 0) {
            return;
        }
        // Not reaped, so its pid is its own; a group of that id is the one
        // it leads, since a pid is not given out again while a group bears
        // it.
        kill(-pid, SIGKILL);
        kill(pid, SIGKILL);
        running = true;
    });
    return running;
}

void endAllLeftProcesses()
{
    const long long giveUp = nowNanoseconds() + 2000000000LL;
    while (endLeftProcesses() && nowNanoseconds() < giveUp) {
        pauseAMillisecond();
    }
}

void killChildrenOnTermination()
{
    struct sigaction action {};
    action.sa_handler = killGroupsAndDie;
    action.sa_mask = terminating;
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sigismember(&terminating, sig) != 1) {
            continue;
        }
        // Only a signal that would end the process is caught. A handler
        // already in place (a profiler's SIGPROF) stays, and so does an
        // inherited SIG_IGN: under nohup, or started in the background by a
        // shell without job control, the process was asked to live on.
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) != 0) {
            continue;
        }
        if (old.sa_handler != SIG_DFL) {
            continue;
        }
        sigaction(sig, &action, nullptr);
    }
}

bool adoptLeftProcesses(bool on)
{
    if (on) {
        // Only children this process had before; one that does not fit
        // the slots could not be told from a program's, so then nothing is
        // adopted.
        std::size_t count = 0;
        bool fits = true;
        forEachAdopted([&](pid_t pid) {
            if (count < inherited.size()) {
                inherited[count++].store(pid);
            } else {
                fits = false;
            }
        });
        if (!fits) {
            for (std::atomic<pid_t>& slot : inherited) {
                slot.store(0);
            }
            return false;
        }
    }
    if (prctl(PR_SET_CHILD_SUBREAPER, on ? 1 : 0) != 0) {
        return false;
    }
    adopting.store(on);
    return true;
}
