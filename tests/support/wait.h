#pragma once
// Waiting for what a test checks: a condition polled up to a generous bound, and what a process
// is blocked in, read from /proc, for the checks that something does not happen (a process that
// waits in open(2) for a FIFO's reader, or in poll(2) with no timeout, does nothing until then).

#include <sys/syscall.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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

// A system call a thread is blocked in: its number (SYS_openat, SYS_poll, ...), its arguments as
// the kernel holds them, and the kernel function it sleeps in ("wait_for_partner" for the open of
// a FIFO that waits for the other end).
struct BlockedCall {
  long number = -1;
  std::vector<unsigned long long> arguments;
  std::string channel;
};

// The calls the threads of process `pid` are blocked in, from /proc/PID/task/TID/syscall (its
// first word is "running" while the thread runs) and wchan; none when the process is gone.
inline std::vector<BlockedCall> blockedCalls(pid_t pid) {
  std::vector<BlockedCall> calls;
  std::error_code error;
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream in(task.path() / "syscall");
    std::string word;
    if (!(in >> word) || word.empty() || word.find_first_not_of("0123456789") != std::string::npos) continue;
    BlockedCall call;
    call.number = std::stol(word);
    while (in >> word) call.arguments.push_back(std::stoull(word, nullptr, 16));
    std::ifstream(task.path() / "wchan") >> call.channel;
    calls.push_back(call);
  }
  return calls;
}

// Whether a thread of process `pid` is blocked in the system call numbered `call`; with `channel`,
// sleeping in that kernel function.
inline bool blockedIn(pid_t pid, long call, const std::string& channel = {}) {
  for (const BlockedCall& c : blockedCalls(pid)) {
    if (c.number == call && (channel.empty() || c.channel == channel)) return true;
  }
  return false;
}

// Whether process `pid` waits for the reader of a FIFO it is to write. The program opens a FIFO
// without blocking and, while nobody reads it, tries again every 50 ms, waiting in between in
// poll(2) on its two descriptors (none of them the FIFO) with what is left of the 50 ms; a blocking
// open would wait in open(2), in the kernel's wait_for_partner.
inline bool waitsForFifoReader(pid_t pid) {
  for (const BlockedCall& c : blockedCalls(pid)) {
    if (c.number == SYS_openat && c.channel == "wait_for_partner") return true;
    if (c.number == SYS_poll && c.arguments.size() > 2 && c.arguments[1] == 2 && c.arguments[2] <= 50)
      return true;
  }
  return false;
}

}  // namespace regiscan::testing
