// Long runs give the very bytes they gave before the scan cycle was made faster: the expected
// checksums were taken from the program as it was then, with the same command lines.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "tests/app/run_program.h"

namespace regiscan {
namespace {

using testing::fileText;
using testing::runProgram;

// FNV-1a, 64 bits.
std::uint64_t checksum(std::string_view bytes) {
  std::uint64_t h = 0xcbf29ce484222325u;
  for (char c : bytes) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3u;
  }
  return h;
}

struct LongRun {
  const char* name;
  const char* arguments;
  std::uint64_t sum;
  std::size_t size;
};

void PrintTo(const LongRun& r, std::ostream* os) { *os << r.name; }

const LongRun kLongRuns[] = {
    {"Trace100000Passes", "--display=none --passes=100000 --trace=-", 0x162c83bb27f2c254u, 14855282},
    {"Trace20000PausedPasses", "--display=none --passes=20000 --trace=- /5 /f", 0x7fd7d1f9d64e000au, 3004520},
};

class LongRunTest : public ::testing::TestWithParam<LongRun> {};

TEST_P(LongRunTest, GivesTheSameBytes) {
  testing::ProgramResult r = runProgram(GetParam().arguments);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out.size(), GetParam().size);
  EXPECT_EQ(checksum(r.out), GetParam().sum);
}

INSTANTIATE_TEST_SUITE_P(Program, LongRunTest, ::testing::ValuesIn(kLongRuns),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Program, SoundOf400PassesGivesTheSameBytes) {
  std::string wav = ::testing::TempDir() + "/regiscan-long-" + std::to_string(::getpid()) + ".wav";
  testing::ProgramResult r = runProgram("--display=none --passes=400 /f --audio-out=" + wav);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(checksum(r.out), 0x46e44b9af5a4ac5au);  // the text plane at the end
  std::string sound = fileText(wav);
  EXPECT_EQ(sound.size(), 6347656u);
  EXPECT_EQ(checksum(sound), 0x9a37cb7fe8f86d71u);
  std::remove(wav.c_str());
}

// What comes through a FIFO, of which only the last `keep` bytes are kept; read by a thread of its own.
class FifoTail {
 public:
  FifoTail(std::string path, std::size_t keep) : path_(std::move(path)), keep_(keep) {
    if (::mkfifo(path_.c_str(), 0600) != 0) return;
    made_ = true;
    reader_ = std::thread([this] {
      int fd = ::open(path_.c_str(), O_RDONLY);
      if (fd < 0) return;
      char buffer[1 << 16];
      for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
        tail_.append(buffer, static_cast<std::size_t>(n));
        if (tail_.size() > 2 * keep_) tail_.erase(0, tail_.size() - keep_);
      }
      ::close(fd);
    });
  }
  ~FifoTail() {
    finish();
    if (made_) ::unlink(path_.c_str());
  }
  bool made() const { return made_; }
  // Waits for the writer's end; a writer that never came is stood in for, so the reader is let go.
  const std::string& finish() {
    if (reader_.joinable()) {
      int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
      reader_.join();
    }
    return tail_;
  }

 private:
  std::string path_;
  std::size_t keep_;
  bool made_ = false;
  std::string tail_;
  std::thread reader_;
};

TEST(Program, OverflowEndsTheRunAfterTenMillionItems) {
  // Ten million passes, each traced: some 10 s, under a minute and a half sanitized; skipped on request.
  if (std::getenv("REGISCAN_SKIP_LONG_TESTS") != nullptr) GTEST_SKIP() << "REGISCAN_SKIP_LONG_TESTS is set";
  FifoTail trace(::testing::TempDir() + "/regiscan-overflow-" + std::to_string(::getpid()), 4096);
  ASSERT_TRUE(trace.made());
  testing::ProgramResult r =
      runProgram("--display=none --passes=20000000 /s --trace=" + ::testing::TempDir() +
                 "/regiscan-overflow-" + std::to_string(::getpid()));
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_EQ(testing::dumpRow(r.out, 1), "Overflow");
  EXPECT_NE(r.err.find("Overflow"), std::string::npos);
  // The last whole pass is the trace's last line: the next item would pass 2,147,483,647.
  const std::string& tail = trace.finish();
  std::size_t start = tail.rfind('\n', tail.size() >= 2 ? tail.size() - 2 : 0);
  std::string last = tail.substr(start == std::string::npos ? 0 : start + 1);
  EXPECT_NE(last.find("{\"pass\":10027680,"), std::string::npos) << last;
  EXPECT_NE(last.find("\"runningTotal\":2147483588"), std::string::npos) << last;
  EXPECT_EQ(last.back(), '\n');
}

}  // namespace
}  // namespace regiscan
