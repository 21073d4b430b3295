// The signal flags on Windows, where a program for the desktop hears of its end through its
// windows: the C runtime's SIGINT and SIGTERM are the ending signals, and there is no descriptor to
// wake a wait and no watchdog.
#include <atomic>
#include <csignal>

#include "platform/common/signal_flags.h"

namespace regiscan::signalflags {

namespace {

// The signals that end the show, SIGTERM first.
constexpr int kEndingSignals[] = {SIGTERM, SIGINT};

std::atomic<unsigned> caught{0};

extern "C" void onSignal(int sig) {
  caught.fetch_or(1U << sig);
  std::signal(sig, onSignal);  // the C runtime resets a handler once it has run
}

}  // namespace

void catchEndingSignals() {
  for (int sig : kEndingSignals) catchSignal(sig, true);
}

void releaseEndingSignals(bool ignoreLate) {
  for (int sig : kEndingSignals) std::signal(sig, ignoreLate ? SIG_IGN : SIG_DFL);
}

void ignoreBrokenPipe() {}  // Windows has no SIGPIPE: a write to a closed pipe fails

void catchSignal(int sig, bool) { std::signal(sig, onSignal); }

void release(int sig) { std::signal(sig, SIG_DFL); }

void watchEndings(bool) {}
void noteEnding() {}
void outputsFinished(bool) {}
void endNowIfFinished() {}

unsigned pending() { return caught.load(); }

unsigned take(unsigned mask) { return caught.fetch_and(~mask) & mask; }

int wakeDescriptor() { return -1; }

void drain() {}

unsigned endingSignals() {
  unsigned set = 0;
  for (int sig : kEndingSignals) set |= 1U << sig;
  return set;
}

int pendingEnding() {
  unsigned set = caught.load();
  for (int sig : kEndingSignals) {
    if (set & (1U << sig)) return sig;
  }
  return 0;
}

}  // namespace regiscan::signalflags
