/*
 * Runs a program in a child process, feeds it the input and collects both output streams and the
 * way it ended. The pipes are made before the fork; the child moves its ends onto descriptors 0 to
 * 2, applies the options and calls execv. The parent reads both outputs to end of file before it
 * calls waitpid, because a child blocked on a full pipe would not exit.
 */
#include "tests/run_program.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Close-on-exec drops the original pipe ends at execv, while the copies made by dup2 stay open.
// Otherwise the program would hold the write end of its own input and never see end of file.
void makePipe(int fds[2])
{
    if (pipe2(fds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe2 failed");
    }
}

} // namespace

ProgramRun runProgram(const std::string& path, const std::string& input, const RunOptions& options)
{
    int in[2], out[2], err[2];
    makePipe(in);
    makePipe(out);
    makePipe(err);
    // A child that stops reading its input early must not kill the runner.
    std::signal(SIGPIPE, SIG_IGN);

    const pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        if (options.stdinPath.empty()) {
            dup2(in[0], 0);
        } else {
            const int fd = open(options.stdinPath.c_str(), O_RDONLY);
            if (fd < 0) {
                _exit(127);
            }
            dup2(fd, 0);
        }
        // With a file as standard output, the pipe's last write end closes at execv, so run.out
        // stays empty.
        if (options.stdoutPath.empty()) {
            dup2(out[1], 1);
        } else {
            const int fd = open(options.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0) {
                _exit(127);
            }
            dup2(fd, 1);
        }
        dup2(err[1], 2);
        if (options.addressSpaceLimit != 0) {
            const rlimit limit{options.addressSpaceLimit, options.addressSpaceLimit};
            setrlimit(RLIMIT_AS, &limit);
        }
        if (options.stackLimit != 0) {
            const rlimit limit{options.stackLimit, options.stackLimit};
            setrlimit(RLIMIT_STACK, &limit);
        }
        // "A=b=c" sets A to "b=c", as only the first '=' splits; a bare name removes the variable.
        for (const std::string& entry : options.environment) {
            const std::size_t eq = entry.find('=');
            if (eq == std::string::npos) {
                unsetenv(entry.c_str());
            } else {
                setenv(entry.substr(0, eq).c_str(), entry.c_str() + eq + 1, 1);
            }
        }
        // An ignored signal stays ignored across execv, so the default is restored for the
        // program.
        std::signal(SIGPIPE, SIG_DFL);
        std::vector<char*> argv{const_cast<char*>(path.c_str())};
        for (const std::string& argument : options.arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    // If the parent kept its copies of the output write ends, read would never report end of file
    // and the loop below would not finish.
    close(in[0]);
    close(out[1]);
    close(err[1]);

    ProgramRun run;
    std::size_t written = 0;
    int inFd = in[1];
    if (input.empty()) {
        close(inFd);
        inFd = -1;
    }
    bool outOpen = true, errOpen = true;
    char buffer[65536];
    // Feed the input and drain both outputs together, so that neither side
    // can block the other on a full pipe.
    while (outOpen || errOpen) {
        pollfd fds[3];
        int count = 0;
        if (outOpen) fds[count++] = {out[0], POLLIN, 0};
        if (errOpen) fds[count++] = {err[0], POLLIN, 0};
        if (inFd >= 0) fds[count++] = {inFd, POLLOUT, 0};
        if (poll(fds, count, -1) < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("poll failed");
        }
        for (int k = 0; k < count; ++k) {
            // A hang-up alone also sets revents; the read then returns 0 and marks that output
            // closed.
            if (fds[k].revents == 0) continue;
            if (fds[k].fd == inFd) {
                const ssize_t n = write(inFd, input.data() + written, input.size() - written);
                if (n > 0) written += static_cast<std::size_t>(n);
                if (n < 0 || written == input.size()) {
                    close(inFd);
                    inFd = -1;
                }
                continue;
            }
            const ssize_t n = read(fds[k].fd, buffer, sizeof buffer);
            if (n > 0) {
                (fds[k].fd == out[0] ? run.out : run.err).append(buffer, static_cast<std::size_t>(n));
            } else {
                (fds[k].fd == out[0] ? outOpen : errOpen) = false;
            }
        }
    }
    // The child may close both outputs with input still unsent; closing this end lets it see end
    // of file before the wait.
    if (inFd >= 0) close(inFd);
    close(out[0]);
    close(err[0]);

    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
        run.exited = true;
        run.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        run.signal = WTERMSIG(status);
    }
    return run;
}
