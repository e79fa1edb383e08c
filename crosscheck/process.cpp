#include "crosscheck/process.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// ---- the process groups a termination signal must take down ----------

// Plain slots rather than a container: the signal handler may read only
// lock-free atomics. A child that finds no free slot just goes unlisted.
std::array<std::atomic<pid_t>, 4096> liveGroups{};

void listGroup(pid_t pid)
{
    for (std::atomic<pid_t>& slot : liveGroups) {
        pid_t empty = 0;
        if (slot.compare_exchange_strong(empty, pid)) return;
    }
}

void unlistGroup(pid_t pid)
{
    for (std::atomic<pid_t>& slot : liveGroups) {
        pid_t listed = pid;
        if (slot.compare_exchange_strong(listed, 0)) return;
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

void forget(pid_t pid)
{
    const std::lock_guard guard(startedMutex);
    std::replace(started.begin(), started.end(), pid, 0);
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
    for (long long pid = getpid(); pid > 0; pid /= 10) digits[count++] = static_cast<char>('0' + pid % 10);
    while (count > 0) path[at++] = digits[--count];
    std::memcpy(path + at, "/children", sizeof "/children");
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    char block[512];
    long long pid = 0;
    // Invariant: pid holds the digits of the number being read, which may
    // go on in the next block.
    for (;;) {
        const ssize_t n = read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t k = 0; k < n; ++k) {
            if (block[k] >= '0' && block[k] <= '9') {
                pid = pid * 10 + (block[k] - '0');
            } else {
                if (pid > 0) take(static_cast<pid_t>(pid));
                pid = 0;
            }
        }
    }
    if (pid > 0) take(static_cast<pid_t>(pid));
    close(fd);
}

// Whether the child pid still runs: false once it has ended, reaped or
// not. Async-signal-safe; it reaps nothing.
bool stillRunning(pid_t pid)
{
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

// Kills every adopted child that still runs, with the group it leads, and
// reaps those that have ended, whose own children have come here by then.
// Returns whether any was still running.
bool endLeftProcesses()
{
    if (!adopting.load()) return false;
    bool running = false;
    const std::lock_guard guard(startedMutex);
    forEachAdopted([&running](pid_t pid) {
        if (entered(pid)) return;
        if (waitpid(pid, nullptr, WNOHANG) != 0) return;
        // Not reaped, so its pid is its own; a group of that id is the one
        // it leads, since a pid is not given out again while a group bears
        // it.
        kill(-pid, SIGKILL);
        kill(pid, SIGKILL);
        running = true;
    });
    return running;
}

// Sweeps until nothing that was left runs any more, each killed process's
// children coming back in turn, or until a process that cannot die (in an
// uninterruptible wait, say) has had its time.
void endAllLeftProcesses()
{
    const long long giveUp = nowNanoseconds() + 2000000000LL;
    while (endLeftProcesses() && nowNanoseconds() < giveUp) pauseAMillisecond();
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
    for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
                    SIGXFSZ, SIGIO, SIGPWR, SIGSTKFLT}) {
        sigaddset(&set, sig);
    }
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&set, sig);
    return set;
}

// Read between fork and exec, where nothing may be computed.
const sigset_t terminating = terminatingSignals();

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
            if (pid <= 0) continue;
            kill(-pid, SIGKILL);
            running = running || (adopting.load() && stillRunning(pid));
        }
        if (adopting.load()) {
            forEachAdopted([&running](pid_t pid) {
                kill(-pid, SIGKILL);
                kill(pid, SIGKILL);
                running = running || stillRunning(pid);
            });
        }
        if (running && nowNanoseconds() >= giveUp) break;
        if (running) pauseAMillisecond();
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

// ---- starting a child -------------------------------------------------

[[noreturn]] void startFailed(const char* call)
{
    const int error = errno;
    const std::string what = std::string(call) + " failed: " + std::strerror(error);
    if (error == EMFILE || error == ENFILE || error == EAGAIN || error == ENOMEM) throw StartLimit(what);
    throw std::runtime_error(what);
}

void makePipe(int fds[2])
{
    // Close-on-exec keeps every child from holding the other children's
    // pipe ends open, which would hold back their end of file.
    if (pipe2(fds, O_CLOEXEC) != 0) startFailed("pipe2");
}

void closeFd(int& fd)
{
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

// What a child that could not start sends back through its status pipe.
struct StartFailure {
    int step;  // one of the steps below
    int error; // errno
};
enum StartStep { OPEN_STDIN = 1, OPEN_STDOUT = 2, EXEC = 3, DESCRIPTORS = 4, LIMITS = 5 };

// Everything the child needs, prepared before fork: between fork and exec
// the child of a threaded parent may only make async-signal-safe calls, so
// it must neither allocate nor touch the environment.
struct Prepared {
    std::vector<std::string> argStrings;
    std::vector<std::string> envStrings;
    std::vector<char*> argv;
    std::vector<char*> envp;
};

Prepared prepare(const Launch& launch)
{
    Prepared p;
    p.argStrings.push_back(launch.path);
    p.argStrings.insert(p.argStrings.end(), launch.options.arguments.begin(), launch.options.arguments.end());
    for (std::string& a : p.argStrings) p.argv.push_back(a.data());
    p.argv.push_back(nullptr);
    for (char** e = environ; e && *e; ++e) p.envStrings.emplace_back(*e);
    for (const std::string& entry : launch.options.environment) {
        const std::string name = entry.substr(0, entry.find('='));
        std::erase_if(p.envStrings, [&](const std::string& e) { return e.compare(0, name.size() + 1, name + "=") == 0; });
        if (entry.find('=') != std::string::npos) p.envStrings.push_back(entry);
    }
    for (std::string& e : p.envStrings) p.envp.push_back(e.data());
    p.envp.push_back(nullptr);
    return p;
}

[[noreturn]] void failStart(int status, StartStep step)
{
    const StartFailure failure{step, errno};
    [[maybe_unused]] const ssize_t n = write(status, &failure, sizeof failure);
    _exit(127);
}

// Puts source on target. A source may already sit on its target (when the
// parent started with that descriptor closed, pipe2 hands it out again),
// and dup2 onto itself would keep close-on-exec set; a source may also sit
// on another source's target. Every source is therefore first copied above
// the standard descriptors, and only then put in place.
//
// Every step is checked: a child that goes on with a descriptor it could not
// place (at a descriptor limit, say) would read and write its parent's own
// standard streams, and one without the limits asked for is not the run
// that was asked for. It reports the failure instead, through the status
// pipe while that still sits where the parent put it.
// The parent's ends of the child's own pipes are closed first, which leaves
// the child the descriptors it needs for the copies even at a tight limit.
[[noreturn]] void execChild(const Launch& launch, const Prepared& prepared, int in, int out, int err, int status,
                            const int (&parentEnds)[4], pid_t parent)
{
    // The kernel kills this child when the thread that forked it ends.
    // That thread waits for the child before it returns, so this fires only
    // when the whole parent dies: by SIGKILL, say, which no handler sees. A
    // parent that died before the request has left this child to another
    // one, hence the check after it. The kernel signals this process alone,
    // not its group; the programs are one process each.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    setpgid(0, 0);
    for (const int fd : parentEnds) close(fd);
    const int movedStatus = fcntl(status, F_DUPFD_CLOEXEC, 3);
    if (movedStatus < 0) failStart(status, DESCRIPTORS);
    status = movedStatus;
    if (!launch.options.stdinPath.empty()) {
        in = open(launch.options.stdinPath.c_str(), O_RDONLY | O_CLOEXEC);
        if (in < 0) failStart(status, OPEN_STDIN);
    }
    if (!launch.options.stdoutPath.empty()) {
        out = open(launch.options.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (out < 0) failStart(status, OPEN_STDOUT);
    }
    const int sources[3] = {fcntl(in, F_DUPFD_CLOEXEC, 3), fcntl(out, F_DUPFD_CLOEXEC, 3),
                            fcntl(err, F_DUPFD_CLOEXEC, 3)};
    for (int target = 0; target < 3; ++target) {
        if (sources[target] < 0) failStart(status, DESCRIPTORS);
    }
    for (int target = 0; target < 3; ++target) {
        if (dup2(sources[target], target) != target) failStart(status, DESCRIPTORS);
    }
    // rlim_t has 32 bits on some 32-bit targets, where a larger limit is none.
    if (launch.options.addressSpaceLimit != 0) {
        const auto bytes =
            static_cast<rlim_t>(std::min<unsigned long long>(launch.options.addressSpaceLimit, RLIM_INFINITY));
        const rlimit limit{bytes, bytes};
        if (setrlimit(RLIMIT_AS, &limit) != 0) failStart(status, LIMITS);
    }
    if (launch.options.stackLimit != 0) {
        const auto bytes =
            static_cast<rlim_t>(std::min<unsigned long long>(launch.options.stackLimit, RLIM_INFINITY));
        const rlimit limit{bytes, bytes};
        if (setrlimit(RLIMIT_STACK, &limit) != 0) failStart(status, LIMITS);
    }
    // An ignored SIGPIPE and a blocked signal mask would survive exec; the
    // programs get the defaults. A terminating signal still pending from
    // before setpgid (a Ctrl-C) then ends this child, not the parent's
    // handler in it.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &action, nullptr);
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sigismember(&terminating, sig) == 1) sigaction(sig, &action, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(prepared.argv[0], prepared.argv.data(), prepared.envp.data());
    failStart(status, EXEC);
}

std::string startFailureText(const Launch& launch, const StartFailure& failure)
{
    const std::string reason = std::strerror(failure.error);
    switch (failure.step) {
    case OPEN_STDIN: return "cannot open " + launch.options.stdinPath + " as standard input: " + reason;
    case OPEN_STDOUT: return "cannot open " + launch.options.stdoutPath + " as standard output: " + reason;
    case DESCRIPTORS: return "cannot set up the standard descriptors of " + launch.path + ": " + reason;
    case LIMITS: return "cannot set the resource limits of " + launch.path + ": " + reason;
    default: return "cannot execute " + launch.path + ": " + reason;
    }
}

// ---- watching a running child ------------------------------------------

struct Child {
    pid_t pid = -1;
    int in = -1;
    int out = -1;
    int err = -1;
    std::size_t written = 0;
    bool hasDeadline = false;
    Clock::time_point deadline;
    bool exitSeen = false;  // a zombie now, not yet reaped
    bool done = false;      // reaped, or never started
};

void killGroup(const Child& child)
{
    kill(-child.pid, SIGKILL);
    // The child itself may have moved to another group.
    kill(child.pid, SIGKILL);
}

void closeAll(Child& child)
{
    closeFd(child.in);
    closeFd(child.out);
    closeFd(child.err);
}

// 1 when the child has ended (a zombie, not reaped), 0 while it runs, -1
// with errno set when it cannot be waited for: then it is no child of this
// process any more (reaped by someone else, or by the kernel under an
// ignored SIGCHLD) and how it ended is lost.
int exitState(pid_t pid)
{
    siginfo_t info{};
    // WNOWAIT leaves the zombie in place, so its pid, which is also its
    // group's id, cannot be reused before the group is killed.
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
        return errno == EINTR ? 0 : -1;
    }
    return info.si_pid != 0 ? 1 : 0;
}

// Takes the child's status into run; false, with errno set, when the wait
// fails, and run then says nothing of how the child ended.
bool reap(Child& child, ProgramRun& run)
{
    unlistGroup(child.pid);
    int status = 0;
    pid_t got = -1;
    while ((got = waitpid(child.pid, &status, 0)) < 0 && errno == EINTR) {
    }
    const int error = errno;
    child.done = true;
    forget(child.pid);
    if (got != child.pid) {
        errno = error;
        return false;
    }
    if (WIFEXITED(status)) {
        run.exited = true;
        run.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        run.signal = WTERMSIG(status);
    }
    return true;
}

[[noreturn]] void waitFailed(const Launch& launch)
{
    throw std::runtime_error("waiting for " + launch.path + " failed: " + std::strerror(errno));
}

// Appends what a read brought; past the limit, keeps only what fits and
// stops the child.
void take(Child& child, std::string& text, const char* data, std::size_t n, std::size_t limit, bool& overflow)
{
    if (limit != 0 && text.size() + n > limit) {
        text.append(data, limit - text.size());
        overflow = true;
        killGroup(child);
        closeAll(child);
        return;
    }
    text.append(data, n);
}

// Reads what one of the child's outputs holds (1 standard output, 2
// standard error); closes it at its end.
void readOutput(Child& child, const Launch& launch, ProgramRun& run, int which, char* buffer, std::size_t size)
{
    int& fd = which == 1 ? child.out : child.err;
    if (fd < 0) return;  // closed by an overflow earlier in this round
    const ssize_t n = read(fd, buffer, size);
    if (n > 0) {
        if (which == 1) {
            take(child, run.out, buffer, static_cast<std::size_t>(n), launch.options.outputLimit, run.outputOverflow);
        } else {
            take(child, run.err, buffer, static_cast<std::size_t>(n), launch.options.errorLimit, run.errorOverflow);
        }
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        closeFd(fd);
    }
}

// Takes whatever the child's outputs hold now, without waiting for more,
// and closes them. Once the child has exited, all it wrote is there, at
// most a pipe's capacity (a mebibyte, unless raised) on each; what holds the
// output may write on meanwhile, and the reads stop after that much.
void takeWhatIsThere(Child& child, const Launch& launch, ProgramRun& run, char* buffer, std::size_t size)
{
    for (std::size_t taken = 0; taken < (std::size_t{2} << 20); taken += size) {
        pollfd fds[2] = {{child.out, POLLIN, 0}, {child.err, POLLIN, 0}};
        if (poll(fds, 2, 0) <= 0) break;
        bool any = false;
        for (int e = 0; e < 2; ++e) {
            if (fds[e].fd < 0 || (fds[e].revents & POLLIN) == 0) continue;
            readOutput(child, launch, run, e + 1, buffer, size);
            any = true;
        }
        if (!any) break;
    }
    closeFd(child.out);
    closeFd(child.err);
}

void startAll(const std::vector<Launch>& launches, std::vector<Child>& children, std::vector<ProgramRun>& runs)
{
    for (std::size_t c = 0; c < launches.size(); ++c) {
        const Launch& launch = launches[c];
        const Prepared prepared = prepare(launch);
        // Ends made so far, closed again when a later step fails.
        int fds[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
        int* const in = fds;
        int* const out = fds + 2;
        int* const err = fds + 4;
        int* const status = fds + 6;
        pid_t pid = -1;
        // From the fork until the child's group is listed, a termination
        // signal must not find it missing (the child clears the mask again).
        sigset_t before;
        const pid_t parent = getpid();
        std::unique_lock entering(startedMutex, std::defer_lock);
        try {
            makePipe(in);
            makePipe(out);
            makePipe(err);
            makePipe(status);
            pthread_sigmask(SIG_BLOCK, &terminating, &before);
            unlistedChildren.fetch_add(1);
            if (dying.load()) {
                // The handler is killing the groups and then ends the
                // process; a child forked now could miss the list. Its wait
                // is for the children being listed, not for this thread.
                unlistedChildren.fetch_sub(1);
                for (;;) pause();
            }
            entering.lock();
            pid = fork();
            if (pid < 0) {
                const int error = errno;
                entering.unlock();
                unlistedChildren.fetch_sub(1);
                pthread_sigmask(SIG_SETMASK, &before, nullptr);
                errno = error;
                startFailed("fork");
            }
            if (pid > 0) enter(pid);
        } catch (...) {
            if (entering.owns_lock()) entering.unlock();
            for (int& fd : fds) closeFd(fd);
            throw;
        }
        if (pid == 0) {
            execChild(launch, prepared, in[0], out[1], err[1], status[1], {in[1], out[0], err[0], status[0]}, parent);
        }
        entering.unlock();
        // Both sides set the group, so that it exists whichever runs first.
        setpgid(pid, pid);
        listGroup(pid);
        unlistedChildren.fetch_sub(1);
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        close(in[0]);
        close(out[1]);
        close(err[1]);
        close(status[1]);
        Child& child = children[c];
        child.pid = pid;
        child.in = in[1];
        child.out = out[0];
        child.err = err[0];
        // The status pipe closes on a successful exec and carries the
        // reason otherwise.
        StartFailure failure{};
        ssize_t got = 0;
        while ((got = read(status[0], &failure, sizeof failure)) < 0 && errno == EINTR) {
        }
        close(status[0]);
        if (got == static_cast<ssize_t>(sizeof failure)) {
            closeAll(child);
            if (!reap(child, runs[c])) waitFailed(launch);
            runs[c] = ProgramRun{};
            runs[c].startError = startFailureText(launch, failure);
            if (failure.step == EXEC) runs[c].execError = failure.error;
            continue;
        }
        fcntl(child.in, F_SETFL, O_NONBLOCK);
        if (launch.input.empty() || !launch.options.stdinPath.empty()) closeFd(child.in);
        if (launch.options.timeoutSeconds > 0) {
            child.hasDeadline = true;
            child.deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                std::chrono::duration<double>(launch.options.timeoutSeconds));
        }
    }
}

void drainAll(const std::vector<Launch>& launches, std::vector<Child>& children, std::vector<ProgramRun>& runs)
{
    char buffer[65536];
    int tickMs = 1;
    for (;;) {
        const Clock::time_point now = Clock::now();
        bool anyLeft = false;
        int waitMs = -1;
        bool sweep = false;
        for (std::size_t c = 0; c < children.size(); ++c) {
            Child& child = children[c];
            if (child.done) continue;
            if (!child.exitSeen) {
                const int state = exitState(child.pid);
                if (state < 0) {
                    // Its pid may be another process's by now, though not
                    // while the group it led still has members.
                    const int error = errno;
                    kill(-child.pid, SIGKILL);
                    unlistGroup(child.pid);
                    forget(child.pid);
                    child.done = true;
                    errno = error;
                    waitFailed(launches[c]);
                }
                if (state > 0) {
                    child.exitSeen = true;
                    // Whatever it left running in its group goes with it,
                    // and whatever it left elsewhere has come back here.
                    killGroup(child);
                    sweep = true;
                }
            }
            const bool open = child.out >= 0 || child.err >= 0;
            if (child.hasDeadline && now >= child.deadline && !runs[c].timedOut) {
                if (!child.exitSeen) {
                    runs[c].timedOut = true;
                    killGroup(child);
                    closeAll(child);
                } else if (open) {
                    // It has exited, and something it started, out of reach,
                    // holds its output: it is judged on what it wrote.
                    takeWhatIsThere(child, launches[c], runs[c], buffer, sizeof buffer);
                }
            }
            if (child.exitSeen && child.out < 0 && child.err < 0) {
                closeFd(child.in);
                if (!reap(child, runs[c])) waitFailed(launches[c]);
                continue;
            }
            anyLeft = true;
            // What holds an exited child's output open may come back here
            // only once its own parent has died, a round or more later.
            if (child.exitSeen) sweep = true;
            if (child.hasDeadline && !runs[c].timedOut) {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(child.deadline - now).count();
                const int ms = static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
                waitMs = waitMs < 0 ? ms : std::min(waitMs, ms);
            }
        }
        if (sweep) endLeftProcesses();
        if (!anyLeft) break;
        // Exits are not signalled through the pipes, and neither is the
        // death of what holds an exited child's output, so the wait is cut
        // into ticks that grow while nothing happens.
        waitMs = waitMs < 0 ? tickMs : std::min(waitMs, tickMs);

        std::vector<pollfd> fds;
        std::vector<std::pair<std::size_t, int>> owner;  // child, 0 in / 1 out / 2 err
        for (std::size_t c = 0; c < children.size(); ++c) {
            const int ends[3] = {children[c].in, children[c].out, children[c].err};
            for (int e = 0; e < 3; ++e) {
                if (ends[e] < 0) continue;
                fds.push_back({ends[e], static_cast<short>(e == 0 ? POLLOUT : POLLIN), 0});
                owner.emplace_back(c, e);
            }
        }
        const int ready = poll(fds.data(), fds.size(), waitMs);
        if (ready < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error(std::string("poll failed: ") + std::strerror(errno));
        }
        tickMs = ready == 0 ? std::min(2 * tickMs, 50) : 1;
        for (std::size_t k = 0; k < fds.size(); ++k) {
            if (fds[k].revents == 0) continue;
            const std::size_t c = owner[k].first;
            Child& child = children[c];
            const Launch& launch = launches[c];
            if (owner[k].second == 0) {
                if (child.in < 0) continue;
                const ssize_t n = write(child.in, launch.input.data() + child.written, launch.input.size() - child.written);
                if (n > 0) child.written += static_cast<std::size_t>(n);
                if ((n < 0 && errno != EINTR && errno != EAGAIN) || child.written == launch.input.size()) {
                    closeFd(child.in);
                }
                continue;
            }
            readOutput(child, launch, runs[c], owner[k].second, buffer, sizeof buffer);
        }
    }
}

} // namespace

std::vector<ProgramRun> runSideBySide(const std::vector<Launch>& launches)
{
    // A child that exits without reading its input must not kill us.
    std::signal(SIGPIPE, SIG_IGN);
    // An ignored SIGCHLD, inherited across exec, would have the kernel reap
    // every child at its exit, and how each ended would be lost.
    struct sigaction child {};
    if (sigaction(SIGCHLD, nullptr, &child) == 0 &&
        (((child.sa_flags & SA_SIGINFO) == 0 && child.sa_handler == SIG_IGN) || (child.sa_flags & SA_NOCLDWAIT) != 0)) {
        child = {};
        child.sa_handler = SIG_DFL;
        sigemptyset(&child.sa_mask);
        sigaction(SIGCHLD, &child, nullptr);
    }
    std::vector<Child> children(launches.size());
    std::vector<ProgramRun> runs(launches.size());
    try {
        startAll(launches, children, runs);
        drainAll(launches, children, runs);
    } catch (...) {
        // Whatever failed (a pipe, a fork, a wait, a poll, memory), no child
        // that was started may outlive the run.
        for (std::size_t c = 0; c < children.size(); ++c) {
            if (children[c].pid > 0 && !children[c].done) {
                killGroup(children[c]);
                closeAll(children[c]);
                reap(children[c], runs[c]);
            }
        }
        endAllLeftProcesses();
        throw;
    }
    endAllLeftProcesses();
    return runs;
}

ProgramRun runProgram(const std::string& path, const std::string& input, const RunOptions& options)
{
    return runSideBySide({Launch{path, input, options}}).front();
}

void holdStandardDescriptors()
{
    for (int fd = 0; fd < 3; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        // open returns the lowest free descriptor, which is this one: the
        // ones below it are open by now.
        const int held = open("/dev/null", O_RDONLY);
        if (held >= 0 && held != fd) {
            dup2(held, fd);
            close(held);
        }
    }
}

void killChildrenOnTermination()
{
    struct sigaction action {};
    action.sa_handler = killGroupsAndDie;
    action.sa_mask = terminating;
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sigismember(&terminating, sig) != 1) continue;
        // Only a signal that would end the process is caught. A handler
        // already in place (a profiler's SIGPROF) stays, and so does an
        // inherited SIG_IGN: under nohup, or started in the background by a
        // shell without job control, the process was asked to live on.
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) != 0) continue;
        if (old.sa_handler != SIG_DFL) continue;
        sigaction(sig, &action, nullptr);
    }
}

bool adoptLeftProcesses(bool on)
{
    if (prctl(PR_SET_CHILD_SUBREAPER, on ? 1 : 0) != 0) return false;
    adopting.store(on);
    return true;
}
