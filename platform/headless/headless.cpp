#include "platform/headless/headless.h"

#include <poll.h>
#include <unistd.h>

namespace regiscan {

std::optional<KeyResult> TerminalLineKeys::poll() {
  if (pending_.empty()) {
    // Asking the terminal costs a system call; the machine polls far more often than anyone types.
    if (pollsUntilCheck_ > 0) {
      --pollsUntilCheck_;
      return KeyResult{};
    }
    pollsUntilCheck_ = 4096;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0 || !(p.revents & (POLLIN | POLLHUP))) return KeyResult{};
    char buffer[256];
    ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n <= 0) return std::nullopt;
    pending_.assign(buffer, static_cast<std::size_t>(n));
  }
  std::size_t pos = 0;
  std::optional<KeyResult> key = takeKey(pending_, pos);
  pending_.erase(0, pos);
  return key ? key : KeyResult{};
}

}  // namespace regiscan
