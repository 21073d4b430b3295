#include <fcntl.h>
#include <poll.h>
#include <semaphore.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

#include "platform/common/signal_flags.h"
#include "services/program_end.h"

namespace regiscan::signalflags {

namespace {

constexpr int kMaxSignal = 32;

// Every signal whose default action ends the process ends the show, SIGTERM first. A broken pipe
// is left out (a write reports it) and so is a file-size limit (a write reports it as a full disk).
constexpr std::array<int, 10> kEndingSignals = {SIGTERM, SIGINT,  SIGHUP,    SIGQUIT, SIGUSR1,
                                                SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU};

// The ending signals that a terminal or a shell sends: one the parent had ignored (nohup, a
// background job) was meant to end nothing and stays ignored.
bool keptIgnored(int sig) { return sig == SIGINT || sig == SIGQUIT || sig == SIGHUP; }

std::atomic<unsigned> caught{0};
// The self-pipe, made at the first catchSignal; its ends never close, so a handler can always write.
std::atomic<int> wakeRead{-1};
std::atomic<int> wakeWrite{-1};
std::array<struct sigaction, kMaxSignal> before{};
std::array<bool, kMaxSignal> held{};

// The watchdog's wake-up: posted by an ending, waited for by the watchdog's thread, which costs
// nothing until then.
sem_t endingCame;
std::atomic<bool> watching{false};
std::atomic<bool> finished{false};
std::atomic<bool> outputFailed{false};
// The first ending that was not a signal came before any ending signal.
std::atomic<bool> noted{false};
std::atomic<bool> notedFirst{false};
bool embeddedRun = false;

bool isEnding(int sig) {
  for (int s : kEndingSignals) {
    if (s == sig) return true;
  }
  return false;
}

extern "C" void onSignal(int sig) {
  int savedErrno = errno;
  caught.fetch_or(1U << sig);
  if (watching.load(std::memory_order_relaxed) && isEnding(sig)) sem_post(&endingCame);
  int fd = wakeWrite.load(std::memory_order_relaxed);
  if (fd >= 0) {
    char b = 1;
    ssize_t n = ::write(fd, &b, 1);  // a full pipe is awake already
    (void)n;
  }
  errno = savedErrno;
}

void makePipe() {
  if (wakeRead.load() >= 0) return;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  wakeRead.store(fds[0]);
  wakeWrite.store(fds[1]);
}

}  // namespace

void catchSignal(int sig, bool keepIgnored) {
  if (sig <= 0 || sig >= kMaxSignal || held[static_cast<std::size_t>(sig)]) return;
  makePipe();
  struct sigaction old {};
  ::sigaction(sig, nullptr, &old);
  if (keepIgnored && old.sa_handler == SIG_IGN) return;
  struct sigaction a {};
  a.sa_handler = onSignal;
  sigemptyset(&a.sa_mask);
  // A call blocked when an ending signal comes (an open of a FIFO nobody reads, a write to a full
  // pipe) returns, so that the ending is seen; the others go on where they were.
  a.sa_flags = isEnding(sig) ? 0 : SA_RESTART;
  ::sigaction(sig, &a, nullptr);
  before[static_cast<std::size_t>(sig)] = old;
  held[static_cast<std::size_t>(sig)] = true;
}

void release(int sig) {
  if (sig <= 0 || sig >= kMaxSignal || !held[static_cast<std::size_t>(sig)]) return;
  ::sigaction(sig, &before[static_cast<std::size_t>(sig)], nullptr);
  held[static_cast<std::size_t>(sig)] = false;
}

void catchEndingSignals() {
  for (int sig : kEndingSignals) catchSignal(sig, keptIgnored(sig));
}

void releaseEndingSignals(bool ignoreLate) {
  for (int sig : kEndingSignals) {
    if (ignoreLate)
      std::signal(sig, SIG_IGN);
    else
      release(sig);
  }
}

namespace {

[[noreturn]] void exitNow() {
  if (outputFailed.load()) ::_exit(exitcode::kUsage);
  int sig = pendingEnding();
  ProgramEnd end =
      sig != 0 && !notedFirst.load() ? ProgramEnd::bySignal(sig) : ProgramEnd{EndCause::displayLost};
  ::_exit(end.exitCode(embeddedRun));
}

}  // namespace

void watchEndings(bool embedded) {
  static bool started = false;
  if (started) return;
  started = true;
  embeddedRun = embedded;
  sem_init(&endingCame, 0, 0);
  watching.store(true);
  // One that came before the watch began is an ending all the same.
  if (pendingEnding() != 0) sem_post(&endingCame);
  std::thread([] {
    while (sem_wait(&endingCame) != 0) {
    }
    using namespace std::chrono_literals;
    auto until = std::chrono::steady_clock::now() + 3s;
    // Outputs still being finished get the longer time; once they are, a second is enough for
    // what is left (the final screen cut short, the text plane written).
    while (std::chrono::steady_clock::now() < until) {
      if (finished.load()) until = std::min(until, std::chrono::steady_clock::now() + 1s);
      std::this_thread::sleep_for(10ms);
    }
    exitNow();
  }).detach();
}

void endNowIfFinished() {
  if (watching.load() && finished.load()) exitNow();
}

void noteEnding() {
  if (!noted.exchange(true)) notedFirst.store(pendingEnding() == 0);
  if (watching.load(std::memory_order_relaxed)) sem_post(&endingCame);
}

void outputsFinished(bool anyFailed) {
  if (anyFailed) outputFailed.store(true);
  finished.store(true);
}

void ignoreWriteSignals() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

unsigned pending() { return caught.load(std::memory_order_relaxed); }

unsigned take(unsigned mask) { return caught.fetch_and(~mask) & mask; }

int wakeDescriptor() { return wakeRead.load(); }

void drain() {
  int fd = wakeRead.load();
  if (fd < 0) return;
  char buffer[64];
  while (::read(fd, buffer, sizeof buffer) > 0) {
  }
}

void waitUntil(std::chrono::steady_clock::time_point until) {
  using Clock = std::chrono::steady_clock;
  while (pendingEnding() == 0) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) return;
    pollfd wake{wakeDescriptor(), POLLIN, 0};
    int n = ::poll(&wake, 1, static_cast<int>(std::min<long long>(left, 1000)));
    // A wake-up that ended nothing (another signal) is taken and the wait goes on.
    if (n > 0 && pendingEnding() == 0) drain();
  }
}

unsigned endingSignals() {
  unsigned set = 0;
  for (int sig : kEndingSignals) set |= 1U << sig;
  return set;
}

int pendingEnding() {
  unsigned set = pending();
  for (int sig : kEndingSignals) {
    if ((set >> sig) & 1U) return sig;
  }
  return 0;
}

}  // namespace regiscan::signalflags
