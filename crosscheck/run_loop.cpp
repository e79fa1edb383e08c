#include "crosscheck/process.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

#include "crosscheck/child_setup.h"
#include "crosscheck/group_registry.h"

namespace {

using Clock = std::chrono::steady_clock;

// ---- starting a child -------------------------------------------------

[[noreturn]] void startFailed(const char* call)
{
    const int error = errno;
    const std::string what = std::string(call) + " failed: " + std::strerror(error);
    if (error == EMFILE || error == ENFILE || error == EAGAIN || error == ENOMEM) {
        throw StartLimit(what);
    }
    throw std::runtime_error(what);
}

void makePipe(int fds[2])
{
    // Close-on-exec keeps every child from holding the other children's
    // pipe ends open, which would hold back their end of file.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        startFailed("pipe2");
    }
}

void closeFd(int& fd)
{
    if (fd >= 0) {
        close(fd);
        fd = -1;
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
    bool exitSeen = false; // a zombie now, not yet reaped
    bool done = false;     // reaped, or never started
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
    forgetStarted(child.pid);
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
    if (fd < 0) {
        return; // closed by an overflow earlier in this round
    }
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
        if (poll(fds, 2, 0) <= 0) {
            break;
        }
        bool any = false;
        for (int e = 0; e < 2; ++e) {
            if (fds[e].fd < 0 || (fds[e].revents & POLLIN) == 0) {
                continue;
            }
            readOutput(child, launch, run, e + 1, buffer, size);
            any = true;
        }
        if (!any) {
            break;
        }
    }
    closeFd(child.out);
    closeFd(child.err);
}

// Forks the child with its pipes and execs the launch in it; in the parent,
// child then holds the pid and the parent's ends of its pipes, and the
// status pipe's read end is returned.
int forkChild(const Launch& launch, Child& child)
{
    const Prepared prepared = prepare(launch);
    // Ends made so far, closed again when a later step fails.
    int fds[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int* const in = fds;
    int* const out = fds + 2;
    int* const err = fds + 4;
    int* const status = fds + 6;
    pid_t pid = -1;
    sigset_t before;
    const pid_t parent = getpid();
    try {
        makePipe(in);
        makePipe(out);
        makePipe(err);
        makePipe(status);
        pid = forkEntered(before);
        if (pid < 0) {
            startFailed("fork");
        }
    } catch (...) {
        for (int& fd : fds) {
            closeFd(fd);
        }
        throw;
    }
    if (pid == 0) {
        execChild(launch, prepared, in[0], out[1], err[1], status[1], {in[1], out[0], err[0], status[0]}, parent);
    }
    listForked(pid, before);
    close(in[0]);
    close(out[1]);
    close(err[1]);
    close(status[1]);
    child.pid = pid;
    child.in = in[1];
    child.out = out[0];
    child.err = err[0];
    return status[0];
}

// Starts one launch; when the child could not exec or set itself up, run
// says why.
void startOne(const Launch& launch, Child& child, ProgramRun& run)
{
    const int status = forkChild(launch, child);
    // The status pipe closes on a successful exec and carries the
    // reason otherwise.
    StartFailure failure{};
    ssize_t got = 0;
    while ((got = read(status, &failure, sizeof failure)) < 0 && errno == EINTR) {
    }
    close(status);
    if (got == static_cast<ssize_t>(sizeof failure)) {
        closeAll(child);
        if (!reap(child, run)) {
            waitFailed(launch);
        }
        run = ProgramRun{};
        run.startError = startFailureText(launch, failure);
        if (failure.step == EXEC) {
            run.execError = failure.error;
        }
        return;
    }
    fcntl(child.in, F_SETFL, O_NONBLOCK);
    if (launch.input.empty() || !launch.options.stdinPath.empty()) {
        closeFd(child.in);
    }
    if (launch.options.timeoutSeconds > 0) {
        child.hasDeadline = true;
        child.deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                            std::chrono::duration<double>(launch.options.timeoutSeconds));
    }
}

void startAll(const std::vector<Launch>& launches, std::vector<Child>& children, std::vector<ProgramRun>& runs)
{
    for (std::size_t c = 0; c < launches.size(); ++c) {
        startOne(launches[c], children[c], runs[c]);
    }
}

// What one look at the children found: whether any is still watched, the
// longest the next wait may be (-1 for no bound), and whether what the
// programs left must be swept.
struct Look {
    bool anyLeft = false;
    int waitMs = -1;
    bool sweep = false;
};

// Looks at one child not yet reaped: notes its exit, stops it at its
// deadline, and reaps it once it has exited with its outputs closed.
void lookAt(Child& child, const Launch& launch, ProgramRun& run, Clock::time_point now, char* buffer, std::size_t size,
            Look& look)
{
    if (!child.exitSeen) {
        const int state = exitState(child.pid);
        if (state < 0) {
            // Its pid may be another process's by now, though not
            // while the group it led still has members.
            const int error = errno;
            kill(-child.pid, SIGKILL);
            unlistGroup(child.pid);
            forgetStarted(child.pid);
            child.done = true;
            errno = error;
            waitFailed(launch);
        }
        if (state > 0) {
            child.exitSeen = true;
            // Whatever it left running in its group goes with it,
            // and whatever it left elsewhere has come back here.
            killGroup(child);
            look.sweep = true;
        }
    }
    const bool open = child.out >= 0 || child.err >= 0;
    if (child.hasDeadline && now >= child.deadline && !run.timedOut) {
        if (!child.exitSeen) {
            run.timedOut = true;
            killGroup(child);
            closeAll(child);
        } else if (open) {
            // It has exited, and something it started, out of reach,
            // holds its output: it is judged on what it wrote.
            takeWhatIsThere(child, launch, run, buffer, size);
        }
    }
    if (child.exitSeen && child.out < 0 && child.err < 0) {
        closeFd(child.in);
        if (!reap(child, run)) {
            waitFailed(launch);
        }
        return;
    }
    look.anyLeft = true;
    // What holds an exited child's output open may come back here
    // only once its own parent has died, a round or more later.
    if (child.exitSeen) {
        look.sweep = true;
    }
    if (child.hasDeadline && !run.timedOut) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(child.deadline - now).count();
        const int ms = static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
        look.waitMs = look.waitMs < 0 ? ms : std::min(look.waitMs, ms);
    }
}

// The ends still open, and whose each is (child, 0 in / 1 out / 2 err),
// refilled on every tick into the same storage. Only the open ends are
// passed: poll refuses more entries than the descriptor limit, which a
// run under a tight limit would pass with an entry for every end.
struct PollSet {
    std::vector<pollfd> fds;
    std::vector<std::pair<std::size_t, int>> owner;
};

void fillPollSet(PollSet& set, const std::vector<Child>& children)
{
    set.fds.clear();
    set.owner.clear();
    for (std::size_t c = 0; c < children.size(); ++c) {
        const int ends[3] = {children[c].in, children[c].out, children[c].err};
        for (int e = 0; e < 3; ++e) {
            if (ends[e] < 0) {
                continue;
            }
            set.fds.push_back({ends[e], static_cast<short>(e == 0 ? POLLOUT : POLLIN), 0});
            set.owner.emplace_back(c, e);
        }
    }
}

// Writes what the child's standard input takes of the rest of its input;
// closes it at the end, or when the child no longer reads.
void feedInput(Child& child, const Launch& launch)
{
    if (child.in < 0) {
        return;
    }
    const ssize_t n = write(child.in, launch.input.data() + child.written, launch.input.size() - child.written);
    if (n > 0) {
        child.written += static_cast<std::size_t>(n);
    }
    if ((n < 0 && errno != EINTR && errno != EAGAIN) || child.written == launch.input.size()) {
        closeFd(child.in);
    }
}

void drainAll(const std::vector<Launch>& launches, std::vector<Child>& children, std::vector<ProgramRun>& runs)
{
    char buffer[65536];
    int tickMs = 1;
    PollSet set;
    set.fds.reserve(3 * children.size());
    set.owner.reserve(3 * children.size());
    for (;;) {
        const Clock::time_point now = Clock::now();
        Look look;
        for (std::size_t c = 0; c < children.size(); ++c) {
            if (!children[c].done) {
                lookAt(children[c], launches[c], runs[c], now, buffer, sizeof buffer, look);
            }
        }
        if (look.sweep) {
            endLeftProcesses();
        }
        if (!look.anyLeft) {
            break;
        }
        // Exits are not signalled through the pipes, and neither is the
        // death of what holds an exited child's output, so the wait is cut
        // into ticks that grow while nothing happens.
        const int waitMs = look.waitMs < 0 ? tickMs : std::min(look.waitMs, tickMs);
        fillPollSet(set, children);
        const int ready = poll(set.fds.data(), set.fds.size(), waitMs);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::runtime_error(std::string("poll failed: ") + std::strerror(errno));
        }
        tickMs = ready == 0 ? std::min(2 * tickMs, 50) : 1;
        for (std::size_t k = 0; k < set.fds.size(); ++k) {
            if (set.fds[k].revents == 0) {
                continue;
            }
            const auto [c, which] = set.owner[k];
            if (which == 0) {
                feedInput(children[c], launches[c]);
            } else {
                readOutput(children[c], launches[c], runs[c], which, buffer, sizeof buffer);
            }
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
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) {
            continue;
        }
        // open returns the lowest free descriptor, which is this one: the
        // ones below it are open by now.
        const int held = open("/dev/null", O_RDONLY);
        if (held >= 0 && held != fd) {
            dup2(held, fd);
            close(held);
        }
    }
}
