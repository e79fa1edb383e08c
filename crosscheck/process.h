// Runs programs as child processes with a given standard input and collects
// what they wrote and how they ended, side by side if asked. A child that
// hangs, floods its output or cannot be started ends the run with a flag
// saying so instead of stalling or exhausting the caller.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

struct ProgramRun {
    std::string out;
    std::string err;
    bool exited = false; // ended through exit or a return from main
    int status = -1;     // exit status when exited
    int signal = 0;      // terminating signal otherwise
    // Set when the run was cut short; the child's process group was killed
    // then, so signal is usually SIGKILL.
    bool timedOut = false;       // still running at the timeout
    bool outputOverflow = false; // wrote more than outputLimit bytes to standard output
    bool errorOverflow = false;  // wrote more than errorLimit bytes to standard error
    // Not empty when the program could not be started (exec failed, or a
    // file named in the options could not be opened); exited and signal
    // then stay false and 0.
    std::string startError{};
    // errno of an exec that refused the program (ENOEXEC, EACCES, ...), 0
    // when exec was not what failed.
    int execError = 0;
};

struct RunOptions {
    // When not empty, standard output goes to this file instead of a pipe
    // (for example /dev/full).
    std::string stdoutPath;
    // When nonzero, the child's address space is limited to this many bytes.
    unsigned long long addressSpaceLimit = 0;
    // When nonzero, the child's stack is limited to this many bytes.
    unsigned long long stackLimit = 0;
    // When not empty, standard input is this file (a directory, say) and
    // the input string is not used.
    std::string stdinPath;
    // Arguments after the program name.
    std::vector<std::string> arguments;
    // NAME=VALUE entries set in the child's environment, over the parent's;
    // a bare NAME removes that variable.
    std::vector<std::string> environment;
    // When positive, the child's whole process group is killed this many
    // seconds after the start if the child has not ended and closed its
    // output by then.
    double timeoutSeconds = 0;
    // When nonzero, the most bytes kept from standard output and standard
    // error; one byte more kills the child's process group.
    std::size_t outputLimit = 0;
    std::size_t errorLimit = 0;
};

struct Launch {
    std::string path;
    std::string input;
    RunOptions options;
};

// Thrown when a pipe or a process cannot be made for want of descriptors,
// processes or memory: the same launches may well start once other runs
// have ended.
struct StartLimit : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Starts every launch at once, each in a process group of its own, feeds
// each its input and drains all outputs together, so that no full pipe can
// stall one child while another is waited on. When a child has exited, its
// process group is killed, so a background process it left behind cannot
// hold its output open; under adoptLeftProcesses, so is whatever it left
// outside its group. A child that exited while something out of reach still
// holds its output is judged at the timeout on what it wrote, and is not
// timed out. Throws StartLimit or another std::runtime_error when a pipe or
// a process cannot be made, or when a child cannot be waited for (reaped
// by someone else, which no run is told as an exit status); no child it
// started is left running then. An ignored SIGCHLD, under which the kernel
// reaps the children itself, is set back to its default. Safe to call from
// several threads at once.
std::vector<ProgramRun> runSideBySide(const std::vector<Launch>& launches);

ProgramRun runProgram(const std::string& path, const std::string& input, const RunOptions& options = {});

// Makes sure descriptors 0, 1 and 2 are open, putting a read-only /dev/null
// on each closed one: pipes made later then never land on them, and writes
// to a closed standard output still fail.
void holdStandardDescriptors();

// Makes this process the subreaper of the processes its children start
// (PR_SET_CHILD_SUBREAPER), or stops it with false. A process that leaves a
// program's group, by setsid say, then comes back here when its parent
// dies, instead of to init, and every child of this process that
// runSideBySide did not start is taken for one: it is killed, with the
// group it leads, when any program's run ends, and runSideBySide returns
// only once none runs; the handler of killChildrenOnTermination kills them
// too. Returns false when the kernel refuses.
bool adoptLeftProcesses(bool on = true);

// On SIGINT, SIGTERM, SIGHUP, SIGQUIT and every other signal from outside
// whose default action ends the process (SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU,
// the real-time ones, ...), kills the process groups of every child still
// running, and under adoptLeftProcesses whatever they left, then ends the
// process by the same signal; a signal ignored at the call stays ignored.
// SIGPIPE stays ignored while children run. Every child also asks the
// kernel to kill it when its parent dies, whatever the cause (SIGKILL, a
// crash).
void killChildrenOnTermination();
