#pragma once
// Signals turned into flags for the program's one thread: a handler only records the signal and
// makes a descriptor readable, so that any wait that also polls the descriptor ends when one comes.

#include <array>
#include <csignal>

namespace regiscan::signalflags {

// The signals that end the show, SIGTERM first.
inline constexpr std::array<int, 4> kEndingSignals = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

// Catches `sig` from now on. With `keepIgnored`, a signal the parent had ignored (nohup, a
// background job of a shell) stays ignored: it was meant to end nothing.
void catchSignal(int sig, bool keepIgnored);
// Gives `sig` back its handling from before catchSignal.
void release(int sig);

// Signals caught and not yet taken, as a bit set of 1 << signal number.
unsigned pending();
// Takes the signals of `mask` out of the pending set; returns those that were pending.
unsigned take(unsigned mask);

// Readable once a signal has been caught since the last drain; poll it beside what is waited for.
int wakeDescriptor();
// Empties the wake descriptor (the pending set is kept).
void drain();

// The ending signals as a bit set.
unsigned endingSignals();
// The ending signal pending, without taking it; SIGTERM first when several came; 0 when none.
int pendingEnding();

}  // namespace regiscan::signalflags
