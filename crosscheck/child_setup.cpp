#include "crosscheck/child_setup.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "crosscheck/group_registry.h"

extern char** environ;

Prepared prepare(const Launch& launch)
{
    Prepared p;
    p.argStrings.push_back(launch.path);
    p.argStrings.insert(p.argStrings.end(), launch.options.arguments.begin(), launch.options.arguments.end());
    for (std::string& a : p.argStrings) {
        p.argv.push_back(a.data());
    }
    p.argv.push_back(nullptr);
    for (char** e = environ; e && *e; ++e) {
        p.envStrings.emplace_back(*e);
    }
    for (const std::string& entry : launch.options.environment) {
        const std::string name = entry.substr(0, entry.find('='));
        std::erase_if(p.envStrings,
                      [&](const std::string& e) { return e.compare(0, name.size() + 1, name + "=") == 0; });
        if (entry.find('=') != std::string::npos) {
            p.envStrings.push_back(entry);
        }
    }
    for (std::string& e : p.envStrings) {
        p.envp.push_back(e.data());
    }
    p.envp.push_back(nullptr);
    return p;
}

namespace {

[[noreturn]] void failStart(int status, StartStep step)
{
    const StartFailure failure{step, errno};
    [[maybe_unused]] const ssize_t n = write(status, &failure, sizeof failure);
    _exit(127);
}

} // namespace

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
    if (getppid() != parent) {
        _exit(127);
    }
    setpgid(0, 0);
    for (const int fd : parentEnds) {
        close(fd);
    }
    const int movedStatus = fcntl(status, F_DUPFD_CLOEXEC, 3);
    if (movedStatus < 0) {
        failStart(status, DESCRIPTORS);
    }
    status = movedStatus;
    if (!launch.options.stdinPath.empty()) {
        in = open(launch.options.stdinPath.c_str(), O_RDONLY | O_CLOEXEC);
        if (in < 0) {
            failStart(status, OPEN_STDIN);
        }
    }
    if (!launch.options.stdoutPath.empty()) {
        out = open(launch.options.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (out < 0) {
            failStart(status, OPEN_STDOUT);
        }
    }
    const int sources[3] = {fcntl(in, F_DUPFD_CLOEXEC, 3), fcntl(out, F_DUPFD_CLOEXEC, 3),
                            fcntl(err, F_DUPFD_CLOEXEC, 3)};
    for (int target = 0; target < 3; ++target) {
        if (sources[target] < 0) {
            failStart(status, DESCRIPTORS);
        }
    }
    for (int target = 0; target < 3; ++target) {
        if (dup2(sources[target], target) != target) {
            failStart(status, DESCRIPTORS);
        }
    }
    // rlim_t has 32 bits on some 32-bit targets, where a larger limit is none.
    if (launch.options.addressSpaceLimit != 0) {
        const auto bytes =
            static_cast<rlim_t>(std::min<unsigned long long>(launch.options.addressSpaceLimit, RLIM_INFINITY));
        const rlimit limit{bytes, bytes};
        if (setrlimit(RLIMIT_AS, &limit) != 0) {
            failStart(status, LIMITS);
        }
    }
    if (launch.options.stackLimit != 0) {
        const auto bytes = static_cast<rlim_t>(std::min<unsigned long long>(launch.options.stackLimit, RLIM_INFINITY));
        const rlimit limit{bytes, bytes};
        if (setrlimit(RLIMIT_STACK, &limit) != 0) {
            failStart(status, LIMITS);
        }
    }
    // An ignored SIGPIPE and a blocked signal mask would survive exec; the
    // programs get the defaults. A terminating signal still pending from
    // before setpgid (a Ctrl-C) then ends this child, not the parent's
    // handler in it.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &action, nullptr);
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sigismember(&terminating, sig) == 1) {
            sigaction(sig, &action, nullptr);
        }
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
