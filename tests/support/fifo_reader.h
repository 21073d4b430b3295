#pragma once
// The reader of a FIFO, there before any writer comes (so that a writer that needs one finds it)
// and gathering what comes until it is asked for it.

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

namespace regiscan::testing {

class FifoReader {
 public:
  explicit FifoReader(const std::string& fifo)
      : fd_(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {
    thread_ = std::thread([this] { gather(); });
  }
  ~FifoReader() { text(); }
  FifoReader(const FifoReader&) = delete;
  FifoReader& operator=(const FifoReader&) = delete;

  bool open() const { return fd_ >= 0; }
  // Everything written, once every writer has gone; the reader is closed then.
  const std::string& text() {
    if (thread_.joinable()) {
      stop_ = true;
      thread_.join();
      if (fd_ >= 0) ::close(fd_);
    }
    return text_;
  }

 private:
  void gather() {
    char buffer[1 << 16];
    while (fd_ >= 0) {
      pollfd p{fd_, POLLIN, 0};
      int n = ::poll(&p, 1, 20);
      ssize_t got = n > 0 ? ::read(fd_, buffer, sizeof buffer) : -1;
      if (got > 0) {
        text_.append(buffer, static_cast<std::size_t>(got));
        continue;
      }
      // Nothing to read (no writer yet, or all gone): done once asked.
      if (stop_) return;
      if (got == 0) ::poll(nullptr, 0, 20);
    }
  }

  int fd_;
  std::atomic<bool> stop_{false};
  std::string text_;
  std::thread thread_;
};

}  // namespace regiscan::testing
