// The process groups a termination signal must take down, the children
// started here that are not reaped yet, and what the programs leave behind
// under adoptLeftProcesses; the handler of killChildrenOnTermination reads
// them. The run loop registers each child it forks here.
#pragma once

#include <csignal>
#include <sys/types.h>

// The signals killChildrenOnTermination catches. Read between fork and
// exec, where nothing may be computed.
extern const sigset_t terminating;

// Forks with every terminating signal blocked on this thread, their mask
// before saved in before, and enters the child among those started here,
// so that neither a termination signal nor a sweep of what the programs
// left can find it missing. Returns the child's pid in the parent, which
// must then call listForked, 0 in the child, and -1 with errno set when
// fork fails, the mask then restored. Does not return while the handler is
// ending the process.
pid_t forkEntered(sigset_t& before);

// Puts the child's group in the list that a termination signal kills, and
// restores the mask that forkEntered saved.
void listForked(pid_t pid, const sigset_t& before);

// Takes a child's group off the list; called before it is reaped.
void unlistGroup(pid_t pid);

// Takes a reaped child off those started here.
void forgetStarted(pid_t pid);

// Kills every adopted child that still runs, with the group it leads, and
// reaps those that have ended, whose own children have come here by then.
// Returns whether any was still running.
bool endLeftProcesses();

// Sweeps until nothing that was left runs any more, each killed process's
// children coming back in turn, or until a process that cannot die (in an
// uninterruptible wait, say) has had its time.
void endAllLeftProcesses();
