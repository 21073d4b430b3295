#pragma once
// Signals turned into flags for the program's one thread: a handler only records the signal and
// makes a descriptor readable, so that any wait that also polls the descriptor ends when one comes.

#include <chrono>

namespace regiscan::signalflags {

// The signals that end the show (every one whose default action ends the process but for a broken
// pipe and a file-size limit: SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
// SIGVTALRM, SIGPROF, SIGXCPU) are caught from now on, so that every ending finishes the outputs;
// a SIGINT, SIGQUIT or SIGHUP the parent had ignored (nohup) stays ignored. A call blocked when
// one comes returns (EINTR).
void catchEndingSignals();
// Gives the ending signals back their handling from before; with `ignoreLate`, they are ignored
// instead, so that one coming while the program finishes does not kill it on its way out.
void releaseEndingSignals(bool ignoreLate);
// A broken pipe and a file-size limit are errors a write reports, not signals that end the program.
void ignoreWriteSignals();

// Catches `sig` from now on. With `keepIgnored`, a signal the parent had ignored (nohup, a
// background job of a shell) stays ignored: it was meant to end nothing.
void catchSignal(int sig, bool keepIgnored);
// Gives `sig` back its handling from before catchSignal.
void release(int sig);

// From now on the program is gone soon after an ending comes (an ending signal, or noteEnding),
// whatever it is doing then, even stuck inside a library that waits for a server that went away:
// once outputsFinished has been called it has a second to exit by itself, before that three; then
// it exits at once with the ending's code (2 when an output failed; else that of a lost display
// when the display went before any ending signal came, else that of the signal, 0 for one in an
// embedded window).
void watchEndings(bool embedded);
// An ending that is not a signal (the display server went away). Safe in a signal handler.
void noteEnding();
// Every output is finished (`anyFailed`: one of them failed): what is left to do before the exit
// can be cut short.
void outputsFinished(bool anyFailed = false);
// Once every output is finished, exits at once with the code the watchdog would give; else returns.
void endNowIfFinished();

// Signals caught and not yet taken, as a bit set of 1 << signal number.
unsigned pending();
// Takes the signals of `mask` out of the pending set; returns those that were pending.
unsigned take(unsigned mask);

// Readable once a signal has been caught since the last drain; poll it beside what is waited for.
int wakeDescriptor();
// Empties the wake descriptor (the pending set is kept).
void drain();
// Waits until `until`, or less when an ending signal comes (or came) first.
void waitUntil(std::chrono::steady_clock::time_point until);

// The ending signals as a bit set.
unsigned endingSignals();
// The ending signal pending, without taking it; SIGTERM first when several came; 0 when none.
int pendingEnding();

}  // namespace regiscan::signalflags
