// The child's side of a start, between fork and exec: its arguments and
// environment, prepared before the fork, its descriptors, limits and
// signals, and the report through the status pipe of a step that failed.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

#include "crosscheck/process.h"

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

Prepared prepare(const Launch& launch);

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
                            const int (&parentEnds)[4], pid_t parent);

// What the run says of a child that could not start.
std::string startFailureText(const Launch& launch, const StartFailure& failure);
