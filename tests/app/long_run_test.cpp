// Long runs give the very bytes they gave before the scan cycle was made faster: the expected
// checksums were taken from the program as it was then, with the same command lines.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "tests/app/run_program.h"

namespace regiscan {
namespace {

using testing::readFile;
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
  std::string sound = readFile(wav);
  EXPECT_EQ(sound.size(), 6347656u);
  EXPECT_EQ(checksum(sound), 0x9a37cb7fe8f86d71u);
  std::remove(wav.c_str());
}

}  // namespace
}  // namespace regiscan
