#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>

#include "platform/common/redirected_keys.h"
#include "platform/common/signal_flags.h"
#include "services/screen.h"

namespace regiscan {

namespace {

// The machine polls far more often than bytes arrive; looking costs a system call.
constexpr std::chrono::milliseconds kLookEvery{1};

}  // namespace

bool RedirectedKeys::readable(bool block) {
  for (;;) {
    std::array<pollfd, 2> fds{{{fd_, POLLIN, 0}, {signalflags::wakeDescriptor(), POLLIN, 0}}};
    nfds_t count = block && fds[1].fd >= 0 ? 2 : 1;
    int n = ::poll(fds.data(), count, block ? -1 : 0);
    if (n < 0 && errno == EINTR) {
      if (block && signalflags::pendingEnding() == 0) continue;
      return false;
    }
    if (n <= 0) return false;
    if (fds[0].revents != 0) return true;
    // Woken by a signal: one that ends the program cuts the wait short; another one does not.
    if (signalflags::pendingEnding() != 0) return false;
    signalflags::drain();
  }
}

int RedirectedKeys::readByte(char& byte) {
  for (;;) {
    ssize_t n = ::read(fd_, &byte, 1);
    if (n == 1) return 1;
    if (n == 0) return 0;
    if (errno == EINTR) {
      if (wait_ == Wait::block && signalflags::pendingEnding() == 0) continue;
      return -1;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK) return -1;
    return 0;  // an input that cannot be read any more has ended
  }
}

std::optional<KeyResult> RedirectedKeys::poll() {
  if (ended_) return std::nullopt;
  bool block = wait_ == Wait::block;
  if (!block) {
    auto now = std::chrono::steady_clock::now();
    if (now < nextLook_) return KeyResult{};
    nextLook_ = now + kLookEvery;
  }
  for (;;) {
    if (!readable(block)) return KeyResult{};
    char byte = 0;
    int got = readByte(byte);
    if (got < 0) return KeyResult{};
    if (got == 0) {
      ended_ = true;
      if (lead_.empty()) return std::nullopt;
      return std::exchange(lead_, std::string());  // a lead byte the input ended after
    }
    if (!lead_.empty()) return std::exchange(lead_, std::string()) + byte;
    if (!isLeadByte(static_cast<std::uint8_t>(byte))) return KeyResult(1, byte);
    lead_.assign(1, byte);
    // The trail byte: at once when it is there (without waiting when the platform's keys count).
  }
}

}  // namespace regiscan
