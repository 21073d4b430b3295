// Redirected standard input through real pipes and files: one character per poll and nothing
// read past it, the end of the input, a poll that never waits on an idle pipe, and a wait that an
// ending signal cuts short.

#include "platform/common/redirected_keys.h"

#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "platform/common/signal_flags.h"
#include "tests/support/wait.h"

namespace regiscan {
namespace {

using namespace std::chrono_literals;

struct Pipe {
  Pipe() { EXPECT_EQ(::pipe(fds), 0); }
  ~Pipe() {
    closeWrite();
    ::close(fds[0]);
  }
  void write(const std::string& bytes) {
    EXPECT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void closeWrite() {
    if (fds[1] >= 0) ::close(fds[1]);
    fds[1] = -1;
  }
  std::string rest() {
    closeWrite();
    std::string s;
    char b[64];
    for (ssize_t n; (n = ::read(fds[0], b, sizeof b)) > 0;) s.append(b, static_cast<std::size_t>(n));
    return s;
  }
  int fds[2] = {-1, -1};
};

struct ReadCase {
  const char* name;
  std::string bytes;
  int polls;
  std::vector<std::optional<KeyResult>> keys;
  std::string left;  // what a later reader of the descriptor still finds
};

class RedirectedRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(RedirectedRead, TakesOneCharacterPerPollAndNothingPastIt) {
  const ReadCase& c = GetParam();
  Pipe p;
  p.write(c.bytes);
  RedirectedKeys keys(p.fds[0], RedirectedKeys::Wait::block);
  std::vector<std::optional<KeyResult>> got;
  if (c.left.empty()) p.closeWrite();
  for (int i = 0; i < c.polls; ++i) got.push_back(keys.poll());
  EXPECT_EQ(got, c.keys);
  EXPECT_EQ(p.rest(), c.left);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RedirectedRead,
    ::testing::Values(
        ReadCase{"OneByte", "abc", 1, {KeyResult("a")}, "bc"},
        // ア is 0x83 0x41 in Shift-JIS: one key of two bytes.
        ReadCase{"LeadAndTrail", "\x83\x41z", 1, {KeyResult("\x83\x41")}, "z"},
        ReadCase{"ThenTheEnd", "x\x83\x41", 3, {KeyResult("x"), KeyResult("\x83\x41"), std::nullopt}, ""},
        ReadCase{"LeadByteLast", "\x83", 2, {KeyResult("\x83"), std::nullopt}, ""},
        ReadCase{"EmptyInput", "", 2, {std::nullopt, std::nullopt}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RedirectedKeys, AFileIsReadAKeyAtATime) {
  int fd = ::memfd_create("keys", MFD_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "abc", 3), 3);
  ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);
  RedirectedKeys keys(fd, RedirectedKeys::Wait::block);
  EXPECT_EQ(keys.poll(), KeyResult("a"));
  EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 1);  // nothing read ahead
  ::close(fd);
}

TEST(RedirectedKeys, NeverWaitingAnIdlePipeGivesNoKeyThenItsBytesThenItsEnd) {
  Pipe p;
  RedirectedKeys keys(p.fds[0], RedirectedKeys::Wait::never);
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(keys.poll(), KeyResult{});
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);  // it never sat on the pipe
  p.write("\x83");  // a lead byte alone: its trail byte is still to come
  int waiting = 0;
  ASSERT_EQ(::ioctl(p.fds[0], FIONREAD, &waiting), 0);
  ASSERT_EQ(waiting, 1);  // the byte is there to be read
  EXPECT_EQ(keys.poll(), KeyResult{});
  p.write("\x41");
  std::optional<KeyResult> key = KeyResult{};
  testing::waitFor([&] { return (key = keys.poll()) != KeyResult{}; }, 60s);
  EXPECT_EQ(key, KeyResult("\x83\x41"));
  p.closeWrite();
  testing::waitFor([&] { return !(key = keys.poll()).has_value(); }, 60s);
  EXPECT_EQ(key, std::nullopt);
}

TEST(RedirectedKeys, AnEndingSignalCutsAWaitOnAnIdlePipeShort) {
  signalflags::catchSignal(SIGTERM, false);
  Pipe p;
  RedirectedKeys keys(p.fds[0], RedirectedKeys::Wait::block);
  // The signal comes once the poll waits on the pipe, in poll(2).
  std::thread sender([] {
    testing::waitFor(
        [] { return testing::blockedIn(::getpid(), SYS_poll) || testing::blockedIn(::getpid(), SYS_ppoll); },
        60s);
    ::kill(::getpid(), SIGTERM);
  });
  auto start = std::chrono::steady_clock::now();
  std::optional<KeyResult> key = keys.poll();
  auto waited = std::chrono::steady_clock::now() - start;
  sender.join();
  EXPECT_EQ(key, KeyResult{});
  EXPECT_EQ(signalflags::pendingEnding(), SIGTERM);
  EXPECT_LT(waited, 5s);
  signalflags::take(signalflags::endingSignals());
  signalflags::drain();
  signalflags::release(SIGTERM);
}

}  // namespace
}  // namespace regiscan
