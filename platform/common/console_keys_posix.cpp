/*
 * Reads a terminal as a key source: the constructor saves its modes and changes them, poll() hands
 * out one key per call from the bytes read, and the destructor or the exit handler restores the
 * modes. The saved modes are one set for the whole process, so one source at a time may hold a
 * terminal.
 */
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/common/console_keys.h"

namespace regiscan {

namespace {

// What the exit handler puts back, should the program end without the object's destructor.
int savedFd = -1;
termios savedModes{};
bool exitHandlerSet = false;

void restoreModes() {
  if (savedFd < 0) return;
  while (::tcsetattr(savedFd, TCSANOW, &savedModes) != 0 && errno == EINTR) {
  }
  // Marks the modes as restored, so the exit handler does nothing after the destructor.
  savedFd = -1;
}

extern "C" void restoreConsoleAtExit() { restoreModes(); }

class ConsoleKeys : public KeySource {
 public:
  explicit ConsoleKeys(int fd);
  ~ConsoleKeys() override;
  ConsoleKeys(const ConsoleKeys&) = delete;
  ConsoleKeys& operator=(const ConsoleKeys&) = delete;
  std::optional<KeyResult> poll() override;

 private:
  int fd_;
  bool changed_ = false;
  unsigned pollsUntilCheck_ = 0;
  std::string pending_;
};

ConsoleKeys::ConsoleKeys(int fd) : fd_(fd) {
  termios modes{};
  // Not a terminal: changed_ stays false and no modes are touched, but poll() still reads the
  // descriptor.
  if (::tcgetattr(fd_, &modes) != 0) return;
  savedModes = modes;
  savedFd = fd_;
  if (!exitHandlerSet) exitHandlerSet = std::atexit(restoreConsoleAtExit) == 0;
  modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  modes.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  changed_ = ::tcsetattr(fd_, TCSANOW, &modes) == 0;
}

ConsoleKeys::~ConsoleKeys() {
  if (changed_) restoreModes();
}

std::optional<KeyResult> ConsoleKeys::poll() {
  if (pending_.empty()) {
    // Asking the terminal costs a system call; the machine polls far more often than anyone types.
    if (pollsUntilCheck_ > 0) {
      --pollsUntilCheck_;
      return KeyResult{};
    }
    // After one look the next 4096 calls with nothing pending return no key at once; the 4097th
    // looks again.
    pollsUntilCheck_ = 4096;
    pollfd p{fd_, POLLIN, 0};
    // A hang-up goes on to read(), whose 0 then ends the source with nullopt.
    if (::poll(&p, 1, 0) <= 0 || !(p.revents & (POLLIN | POLLHUP))) return KeyResult{};
    char buffer[256];
    ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return KeyResult{};
    if (n <= 0) return std::nullopt;
    pending_.assign(buffer, static_cast<std::size_t>(n));
  }
  std::size_t pos = 0;
  std::optional<KeyResult> key = takeKey(pending_, pos);
  // Bytes left over serve the next call, without countdown or system call.
  pending_.erase(0, pos);
  return key ? key : KeyResult{};
}

}  // namespace

std::unique_ptr<KeySource> makeConsoleKeys(int fd) { return std::make_unique<ConsoleKeys>(fd); }

}  // namespace regiscan
