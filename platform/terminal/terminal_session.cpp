#include "platform/terminal/terminal_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "platform/common/host_settings.h"
#include "platform/common/signal_flags.h"

namespace regiscan::terminal {

namespace {

// The signals the session turns into flags for the show's thread to act on (the ending signals
// are the program's, caught for the whole run).
constexpr std::array<int, 3> kSessionSignals = {SIGWINCH, SIGTSTP, SIGCONT};
// The same as a bit set of 1 << signal number.
constexpr unsigned kSessionSignalSet = [] {
  unsigned set = 0;
  for (int sig : kSessionSignals) set |= 1U << sig;
  return set;
}();
// The signals of a crash: the terminal is put back at once, then the signal takes its course.
constexpr std::array<int, 5> kCrashSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

constexpr std::string_view kAutowrapOff = "\x1b[?7l";
constexpr std::string_view kAutowrapOn = "\x1b[?7h";
// Where a write was cut short, a string terminator first: it may have cut an image (a DCS or APC
// string) short, and the rest of the restore must not be taken as part of it. A synchronized
// update cut short is ended too, where the show sends them. Neither is sent otherwise: a terminal
// may well complain of a terminator outside a string, or of an update that never began.
constexpr std::string_view kEndString = "\x1b\\";
constexpr std::string_view kEndUpdate = "\x1b[?2026l";
// Without an alternate screen the show's picture is cleared away, in the terminal's own colours.
constexpr std::string_view kClearInDefaultColours = "\x1b[0m\x1b[H\x1b[2J";

// What the signal handlers and the exit handler need, prepared before they can run: they only
// make async-signal-safe calls with it.
struct Shared {
  int ttyFd = -1;
  termios saved{};
  std::array<char, 512> restore{};
  std::size_t restoreLength = 0;
  // The restore's first bytes that end a write cut short; left out unless `writing` is set.
  std::size_t cutLength = 0;
  volatile std::sig_atomic_t writing = 0;  // a write to the terminal has begun and not ended
  int stderrSaved = -1;                    // the terminal, while standard error is captured
  int stderrCapture = -1;                  // what was written to standard error meanwhile
  // The terminal opened again, never blocking, so that a write to it can be given up: a terminal
  // that takes nothing (a stopped client, a pty nobody reads) must not hold the ending.
  int quickFd = -1;
  volatile std::sig_atomic_t active = 0;
};
Shared shared;

// What the restore sequence is made of, kept by the show's thread.
struct RestoreParts {
  std::string extra;  // written before the modes (to delete images)
  std::string modes;  // the terminal's modes and screen put back
  bool synchronized = false;
};
RestoreParts parts;

// Makes the restore sequence from `parts`; the handlers never see a half-written one.
void composeRestore() {
  std::string cut = std::string(kEndString) + (parts.synchronized ? std::string(kEndUpdate) : std::string());
  std::string restore = cut + parts.extra + parts.modes;
  if (restore.size() > shared.restore.size()) restore = cut + parts.modes;
  std::sig_atomic_t active = shared.active;
  shared.active = 0;
  std::memcpy(shared.restore.data(), restore.data(), std::min(restore.size(), shared.restore.size()));
  shared.restoreLength = std::min(restore.size(), shared.restore.size());
  shared.cutLength = cut.size();
  shared.active = active;
}

std::array<struct sigaction, kCrashSignals.size()> oldActions{};
bool exitHandlerSet = false;

// The signals held off while the terminal is put back: the session's and the ending ones.
// Async-signal-safe, as sigemptyset and sigaddset are.
sigset_t flagSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  const unsigned flags = kSessionSignalSet | signalflags::endingSignals();
  for (int sig = 1; sig < 32; ++sig) {
    if ((flags >> sig) & 1U) sigaddset(&set, sig);
  }
  return set;
}

// Holds off the flag signals in the calling thread; returns the mask to go back to.
sigset_t holdFlagSignals() {
  sigset_t held = flagSignalSet();
  sigset_t old;
  ::pthread_sigmask(SIG_BLOCK, &held, &old);
  return old;
}

// Once the program is being ended, how long the terminal may still keep a write waiting.
constexpr long long kEndingWriteMilliseconds = 1000;

long long monotonicMilliseconds() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
}

// Writes `size` bytes to `fd`, waiting for room beside the ending signals; once an ending has come
// (or with `bounded` from the start) the wait lasts kEndingWriteMilliseconds at most. False when
// the terminal took no more in time or has gone. Async-signal-safe with `bounded`.
bool writeFully(int fd, const char* data, std::size_t size, bool bounded) {
  long long deadline = bounded ? monotonicMilliseconds() + kEndingWriteMilliseconds : -1;
  // A descriptor that may block is written no more than a terminal takes once it has room.
  bool quick = fd == shared.quickFd;
  while (size > 0) {
    if (deadline < 0 && signalflags::pendingEnding() != 0)
      deadline = monotonicMilliseconds() + kEndingWriteMilliseconds;
    int timeout = deadline < 0 ? -1 : static_cast<int>(std::max(0LL, deadline - monotonicMilliseconds()));
    if (deadline >= 0 && timeout == 0) return false;
    std::array<pollfd, 2> fds{
        {{fd, POLLOUT, 0}, {deadline < 0 ? signalflags::wakeDescriptor() : -1, POLLIN, 0}}};
    int ready = ::poll(fds.data(), fds.size(), timeout);
    if (ready < 0 && errno != EINTR) return false;
    if (ready <= 0) continue;
    if (fds[1].revents != 0 && signalflags::pendingEnding() == 0) signalflags::drain();
    if (fds[0].revents == 0) continue;
    ssize_t n = ::write(fd, data, quick ? size : std::min<std::size_t>(size, 256));
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// The terminal's descriptor for the show's writes: the one that never blocks where there is one.
int terminalFd() { return shared.quickFd >= 0 ? shared.quickFd : STDOUT_FILENO; }

// Standard error written while the alternate screen was up goes to the terminal after it is down.
void releaseStandardError() {
  if (shared.stderrSaved < 0) return;
  ::dup2(shared.stderrSaved, STDERR_FILENO);
  ::close(shared.stderrSaved);
  shared.stderrSaved = -1;
  if (::lseek(shared.stderrCapture, 0, SEEK_SET) == 0) {
    char buffer[1024];
    ssize_t n;
    while ((n = ::read(shared.stderrCapture, buffer, sizeof buffer)) > 0) {
      if (!writeFully(STDERR_FILENO, buffer, static_cast<std::size_t>(n), true)) break;
    }
  }
  ::close(shared.stderrCapture);
  shared.stderrCapture = -1;
}

// Async-signal-safe: puts the terminal back as it was, once. The flag signals are held off
// meanwhile, so that none cuts a write or the change of modes short: the terminal gets the whole
// restore sequence in one write, then its modes. Standard error stays captured when
// `holdStandardError` is set, for what is written after the screen is given back to come first.
void restoreTerminal(bool holdStandardError = false) {
  sigset_t old = holdFlagSignals();
  if (shared.active) {
    shared.active = 0;
    std::size_t skip = shared.writing ? 0 : shared.cutLength;
    writeFully(terminalFd(), shared.restore.data() + skip, shared.restoreLength - skip, true);
    shared.writing = 0;
    // The modes at once (a terminal that takes no output must not hold them back), and the input
    // flushed: that discards the key that ended the show and anything typed after it.
    while (::tcsetattr(shared.ttyFd, TCSANOW, &shared.saved) != 0 && errno == EINTR) {
    }
    ::tcflush(shared.ttyFd, TCIFLUSH);
  }
  if (!holdStandardError) releaseStandardError();
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

extern "C" void onCrashSignal(int sig) {
  restoreTerminal();
  // The handler was reset on entry and the signal is not blocked: raising it now takes its course.
  ::raise(sig);
}

extern "C" void restoreAtExit() { restoreTerminal(); }

void captureStandardError() {
  if (shared.stderrSaved >= 0 || !::isatty(STDERR_FILENO)) return;
  int capture = ::memfd_create("regiscan-stderr", MFD_CLOEXEC);
  if (capture < 0) return;
  int saved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (saved < 0) {
    ::close(capture);
    return;
  }
  shared.stderrCapture = capture;
  shared.stderrSaved = saved;
  ::dup2(capture, STDERR_FILENO);
}

}  // namespace

void TerminalSession::setExtraRestore(const std::string& bytes) {
  parts.extra = bytes;
  composeRestore();
}

void TerminalSession::setSynchronized(bool used) {
  parts.synchronized = used;
  composeRestore();
}

TerminalSession::TerminalSession(KeyOrigin keys, const TerminalAbilities& abilities,
                                 const std::string& extraRestore)
    : keys_(keys), enterModes_(abilities.enterScreen + std::string(kAutowrapOff) + abilities.hideCursor) {
  if (!::isatty(STDOUT_FILENO)) throw std::runtime_error("standard output is not a terminal");
  if (::isatty(STDIN_FILENO)) {
    inFd_ = STDIN_FILENO;
  } else {
    inFd_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    ownInFd_ = inFd_ >= 0;
  }
  ttyFd_ = inFd_ >= 0 ? inFd_ : STDOUT_FILENO;
  if (::tcgetattr(ttyFd_, &saved_) != 0) {
    if (ownInFd_) ::close(inFd_);
    throw std::runtime_error(std::string("cannot read the terminal's modes: ") + std::strerror(errno));
  }

  // Without bce the show's rows are written in full, and a multiplexer that reflows them when the
  // terminal narrows (tmux) then puts the shell's cursor wrongly on the normal screen: the
  // alternate screen is erased first, in the terminal's own colours, which no reflow needs.
  parts.modes = "\x1b[0m" + std::string(abilities.eraseInBackground ? "" : "\x1b[2J") + abilities.showCursor +
                std::string(kAutowrapOn) +
                (abilities.leaveScreen.empty() ? std::string(kClearInDefaultColours) : abilities.leaveScreen);
  parts.synchronized = false;
  setExtraRestore(extraRestore);
  shared.ttyFd = ttyFd_;
  if (char name[256]; shared.quickFd < 0 && ::ttyname_r(STDOUT_FILENO, name, sizeof name) == 0)
    shared.quickFd = ::open(name, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  shared.saved = saved_;
  takeSignals();
  for (int sig : kSessionSignals) signalflags::catchSignal(sig, false);

  std::size_t slot = 0;
  for (int sig : kCrashSignals) {
    struct sigaction a {};
    a.sa_handler = onCrashSignal;
    a.sa_mask = flagSignalSet();
    a.sa_flags = SA_RESETHAND | SA_NODEFER;
    ::sigaction(sig, &a, &oldActions[slot++]);
  }
  if (!exitHandlerSet) exitHandlerSet = std::atexit(restoreAtExit) == 0;
  enter();
}

TerminalSession::~TerminalSession() {
  sigset_t old = holdFlagSignals();
  leave();
  for (int sig : kSessionSignals) signalflags::release(sig);
  std::size_t slot = 0;
  for (int sig : kCrashSignals) ::sigaction(sig, &oldActions[slot++], nullptr);
  if (ownInFd_) ::close(inFd_);
  takeSignals();
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void TerminalSession::enter() {
  termios raw = saved_;
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN);
  if (ownKeysCount(keys_)) raw.c_lflag &= ~static_cast<tcflag_t>(ISIG);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | INPCK | PARMRK);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  ::tcsetattr(ttyFd_, TCSANOW, &raw);
  if (!entered_) {
    write(enterModes_);
    captureStandardError();
  }
  entered_ = true;
  shared.active = 1;
}

void TerminalSession::leave(bool holdStandardError) {
  if (!entered_) {
    if (!holdStandardError) releaseStandardError();
    return;
  }
  entered_ = false;
  restoreTerminal(holdStandardError);
}

void TerminalSession::write(std::string_view bytes) {
  // A terminal that has gone away, or that took nothing once the program was being ended, is
  // shown nothing more.
  if (gone_) return;
  // Left set when the write is cut short, so that the restore ends what it began.
  shared.writing = 1;
  if (writeFully(terminalFd(), bytes.data(), bytes.size(), false)) {
    shared.writing = 0;
  } else {
    gone_ = true;
  }
}

bool TerminalSession::wait(Clock::time_point deadline, std::string& input) {
  std::array<pollfd, 2> fds{{{signalflags::wakeDescriptor(), POLLIN, 0}, {inFd_, POLLIN, 0}}};
  nfds_t count = inFd_ >= 0 ? 2 : 1;
  timespec timeout{0, 0};
  if (deadline != Clock::time_point::min()) {
    auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now()).count();
    if (left > 0)
      timeout = {static_cast<time_t>(left / 1'000'000'000), static_cast<long>(left % 1'000'000'000)};
  }
  int n = ::ppoll(fds.data(), count, &timeout, nullptr);
  if (n <= 0) return true;
  if (fds[0].revents & POLLIN) signalflags::drain();
  if (count == 2 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
    char buffer[4096];
    ssize_t got = ::read(inFd_, buffer, sizeof buffer);
    if (got > 0) {
      input.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
      return false;
    }
  }
  return true;
}

TerminalSession::Size TerminalSession::size() const {
  winsize w{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &w) != 0) return {};
  return {w.ws_col, w.ws_row, w.ws_xpixel, w.ws_ypixel};
}

unsigned TerminalSession::takeSignals() { return signalflags::take(kSessionSignalSet); }

}  // namespace regiscan::terminal
