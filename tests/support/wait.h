#pragma once
// Waiting for what a test checks: a condition polled up to a generous bound, and what a process
// is blocked in, read from /proc, for the checks that something did not happen.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace regiscan::testing {

// Polls `done` every 10 ms until it holds or `timeout` has passed; returns whether it held.
inline bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

// Whether a thread of process `pid` is blocked in the system call numbered `call` (SYS_openat,
// SYS_read, ...), as /proc/PID/task/TID/syscall tells: its first word is the call's number while
// the thread waits in it, "running" while it runs.
inline bool blockedIn(pid_t pid, long call) {
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator(
           "/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream in(task.path() / "syscall");
    std::string number;
    if (in >> number && number == std::to_string(call)) return true;
  }
  return false;
}

}  // namespace regiscan::testing
