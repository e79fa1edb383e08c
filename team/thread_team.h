// The worker threads of a run: started once, given whole-team jobs by the
// main thread, stopped before the answer is written. With one member (the
// default) no thread is ever started and every job runs on the caller.
#pragma once

// More members than this are never started; a larger request is served
// with this many.
inline constexpr int MAX_TEAM = 256;

// Members of the team, the main thread included: 1 until startTeam. Those
// that startTeamWithNextJob leaves to the next job count from the call on.
// Only the main thread changes it, and never while a job runs.
extern int teamSize;

// Starts count - 1 worker threads (at most MAX_TEAM - 1). A thread that
// cannot be started ends the starting, and the team goes on with the members
// it has, down to the main thread alone.
void startTeam(int count);

// Like startTeam, but the threads are started by the next runOnTeam, once
// its job is announced, and each joins that job as soon as it runs: the job
// need not wait for the last of them to be started. Until that job ends
// teamSize counts them all; a thread that could not be started is counted
// out then. No thread is started if no job comes.
void startTeamWithNextJob(int count);

// Tells the workers to end and waits until each has ended (joined);
// teamSize is 1 again, and the next team takes their stacks.
void stopTeam();

// True while a team job runs: a sweep asked for then, by any member, runs on
// the member that asks.
bool teamBusy();

// Workers started since the start of the process that left their creator's
// CPU and could not allow themselves all of the process's CPUs again, and
// so run on the others: a test's way of seeing that path taken.
int workersKeptOffTheirCreatorsCpu();

// One beat of a spin-wait: tells the core the thread is waiting.
inline void cpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Runs job(member) on member 0, the calling thread, and on every worker that
// joins before member 0 is done with it; returns when all who joined have
// returned. A job must therefore share its work out as members come (each
// taking the next piece), never count on a given member, and must not throw:
// a member that left by an exception would never be counted out. Only the
// main thread calls it, and never from inside a job.
void runOnTeam(void (*job)(int member));
