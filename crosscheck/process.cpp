#include "crosscheck/process.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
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
// are killed: a second signal before then (two Ctrl-C, two kill(1)) found
// it restored on entry and ended the process halfway through the list.
extern "C" void killGroupsAndDie(int sig)
{
    dying.store(true);
    for (long spin = 0; spin < 100000000L && unlistedChildren.load() > 0; ++spin) {
    }
    for (std::atomic<pid_t>& slot : liveGroups) {
        const pid_t pid = slot.load();
        if (pid > 0) kill(-pid, SIGKILL);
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
enum StartStep { OPEN_STDIN = 1, OPEN_STDOUT = 2, EXEC = 3, DESCRIPTORS = 4 };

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
// standard streams. It reports the failure instead, through the status pipe
// while that still sits where the parent put it.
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
        setrlimit(RLIMIT_AS, &limit);
    }
    if (launch.options.stackLimit != 0) {
        const auto bytes =
            static_cast<rlim_t>(std::min<unsigned long long>(launch.options.stackLimit, RLIM_INFINITY));
        const rlimit limit{bytes, bytes};
        setrlimit(RLIMIT_STACK, &limit);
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

bool hasExited(pid_t pid)
{
    siginfo_t info{};
    // WNOWAIT leaves the zombie in place, so its pid, which is also its
    // group's id, cannot be reused before the group is killed.
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0;
}

void reap(Child& child, ProgramRun& run)
{
    unlistGroup(child.pid);
    int status = 0;
    while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
        run.exited = true;
        run.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        run.signal = WTERMSIG(status);
    }
    child.done = true;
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
            pid = fork();
            if (pid < 0) {
                const int error = errno;
                unlistedChildren.fetch_sub(1);
                pthread_sigmask(SIG_SETMASK, &before, nullptr);
                errno = error;
                startFailed("fork");
            }
        } catch (...) {
            for (int& fd : fds) closeFd(fd);
            throw;
        }
        if (pid == 0) {
            execChild(launch, prepared, in[0], out[1], err[1], status[1], {in[1], out[0], err[0], status[0]}, parent);
        }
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
            reap(child, runs[c]);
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
        bool waitingForExit = false;
        for (std::size_t c = 0; c < children.size(); ++c) {
            Child& child = children[c];
            if (child.done) continue;
            if (!child.exitSeen && hasExited(child.pid)) {
                child.exitSeen = true;
                // Whatever it left running in its group goes with it.
                killGroup(child);
            }
            const bool open = child.out >= 0 || child.err >= 0;
            if (child.hasDeadline && now >= child.deadline && (open || !child.exitSeen) && !runs[c].timedOut) {
                runs[c].timedOut = true;
                killGroup(child);
                closeAll(child);
            }
            if (child.exitSeen && child.out < 0 && child.err < 0) {
                closeFd(child.in);
                reap(child, runs[c]);
                continue;
            }
            anyLeft = true;
            if (!child.exitSeen) waitingForExit = true;
            if (child.hasDeadline && !runs[c].timedOut) {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(child.deadline - now).count();
                const int ms = static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
                waitMs = waitMs < 0 ? ms : std::min(waitMs, ms);
            }
        }
        if (!anyLeft) break;
        // Exits are not signalled through the pipes, so while a child runs
        // the wait is cut into ticks that grow while nothing happens.
        if (waitingForExit) waitMs = waitMs < 0 ? tickMs : std::min(waitMs, tickMs);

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
            ProgramRun& run = runs[c];
            if (owner[k].second == 0) {
                if (child.in < 0) continue;
                const ssize_t n = write(child.in, launch.input.data() + child.written, launch.input.size() - child.written);
                if (n > 0) child.written += static_cast<std::size_t>(n);
                if ((n < 0 && errno != EINTR && errno != EAGAIN) || child.written == launch.input.size()) {
                    closeFd(child.in);
                }
                continue;
            }
            int& fd = owner[k].second == 1 ? child.out : child.err;
            if (fd < 0) continue;  // closed by an overflow earlier in this round
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n > 0) {
                if (owner[k].second == 1) {
                    take(child, run.out, buffer, static_cast<std::size_t>(n), launch.options.outputLimit,
                         run.outputOverflow);
                } else {
                    take(child, run.err, buffer, static_cast<std::size_t>(n), launch.options.errorLimit,
                         run.errorOverflow);
                }
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                closeFd(fd);
            }
        }
    }
}

} // namespace

std::vector<ProgramRun> runSideBySide(const std::vector<Launch>& launches)
{
    // A child that exits without reading its input must not kill us.
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<Child> children(launches.size());
    std::vector<ProgramRun> runs(launches.size());
    try {
        startAll(launches, children, runs);
        drainAll(launches, children, runs);
    } catch (...) {
        // Whatever failed (a pipe, a fork, a poll, memory), no child that
        // was started may outlive the run.
        for (std::size_t c = 0; c < children.size(); ++c) {
            if (children[c].pid > 0 && !children[c].done) {
                killGroup(children[c]);
                closeAll(children[c]);
                reap(children[c], runs[c]);
            }
        }
        throw;
    }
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
