// Outputs that fail while the show runs: a full disk ends the show cleanly, with what was written
// before intact. A tmpfs of 256 KB stands in for the full disk (mounting it needs root).
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "run_program.h"

namespace regiscan {
namespace {

using testing::fileText;
using testing::runProgram;

// Gives each test an empty disk of its own at dir_, so the program meets the kernel's real "No
// space left on device". The process id in the name keeps test processes that run at the same time
// apart.
class FullDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ::testing::TempDir() + "/regiscan-full-" + std::to_string(::getpid());
    std::filesystem::create_directories(dir_);
    if (::geteuid() != 0 || ::mount("tmpfs", dir_.c_str(), "tmpfs", 0, "size=256k") != 0) {
      std::filesystem::remove_all(dir_);
      GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
    }
    // GoogleTest calls TearDown() even after SetUp() skips, so this flag tells it whether there is
    // a mount to undo.
    mounted_ = true;
  }
  void TearDown() override {
    // Unmounting comes first: a folder that still has a file system mounted on it cannot be
    // removed.
    if (mounted_) ::umount(dir_.c_str());
    std::filesystem::remove_all(dir_);
  }
  std::string dir_;
  bool mounted_ = false;
};

std::uint32_t u32(const std::string& bytes, std::size_t at) {
  // Each char goes through uint8_t because a signed char of 0x80 or more would spread its sign
  // over the higher bytes. The top byte is widened to 32 unsigned bits before its shift, which
  // could otherwise reach the sign bit of an int.
  return static_cast<std::uint8_t>(bytes[at]) | static_cast<std::uint8_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint8_t>(bytes[at + 2]) << 16 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 3])) << 24;
}

TEST_F(FullDisk, WavHeaderAlwaysMatchesTheSamplesInTheFile) {
  auto r = runProgram("--display=none --passes=200 --audio-out=" + dir_ + "/s.wav");
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find(dir_ + "/s.wav"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
  std::string wav = fileText(dir_ + "/s.wav");
  // u32() does not check its range, so the 44 header bytes must be there before offsets 4 and 40
  // are read.
  ASSERT_GE(wav.size(), 44u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  // Offset 40 holds the length of the samples and offset 4 that of all that follows the first 8
  // bytes: a file of 1044 bytes must say 1000 and 1036.
  EXPECT_EQ(u32(wav, 40), wav.size() - 44);
  EXPECT_EQ(u32(wav, 4), wav.size() - 8);
  // A bare header with a length of 0 would pass the checks above, so some samples must have been
  // kept.
  EXPECT_GT(wav.size(), 44u);
}

TEST_F(FullDisk, TraceKeepsOnlyWholeLines) {
  // The 100000-pass trace in long_run_test.cpp averages about 148 bytes a line, so 5000 passes
  // want some 740 KB, well over the 256 KB there are.
  auto r = runProgram("--display=none --passes=5000 --trace=" + dir_ + "/t.jsonl");
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find(dir_ + "/t.jsonl"), std::string::npos) << r.err;
  std::string trace = fileText(dir_ + "/t.jsonl");
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.back(), '\n');
  std::size_t start = 0;
  while (start < trace.size()) {
    std::size_t end = trace.find('\n', start);
    std::string line = trace.substr(start, end - start);
    // rfind() from position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(line.rfind("{\"pass\":", 0), 0u) << line;
    EXPECT_EQ(line.back(), '}') << line;
    start = end + 1;
  }
}

TEST_F(FullDisk, FramesAreWholePngsAndNoTemporaryFileIsLeft) {
  auto r = runProgram("--display=none --passes=100 --frames=" + dir_);
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find(dir_), std::string::npos) << r.err;
  int frames = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
    std::string name = entry.path().filename();
    EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
    std::string png = fileText(entry.path());
    ASSERT_GT(png.size(), 12u);
    // A PNG ends with an empty IEND chunk of 12 bytes: length, type, checksum. The type therefore
    // starts 8 bytes before the end.
    EXPECT_EQ(png.substr(png.size() - 8, 4), "IEND") << name;
    ++frames;
  }
  // With no frame at all the loop would have checked nothing.
  EXPECT_GT(frames, 0);
}

// The sound fills the disk and ends the show; the other outputs, elsewhere, are still finished
// whole, and no temporary file is left on either side.
TEST_F(FullDisk, TheOtherOutputsAreStillFinished) {
  // A sibling of dir_ and not a folder inside it, so these outputs are not on the full disk.
  std::string elsewhere = dir_ + "-elsewhere";
  std::filesystem::remove_all(elsewhere);
  std::filesystem::create_directories(elsewhere);
  auto r = runProgram("--display=none --passes=200 --audio-out=" + dir_ + "/a.wav --trace=" + elsewhere +
                      "/t.jsonl --record=" + elsewhere + "/r.gif --snapshot=" + elsewhere + "/s.png");
  EXPECT_EQ(r.exitCode, 2);
  // The message about the sound must come first on standard error; more text may follow it.
  EXPECT_EQ(
      r.err.rfind("regiscan: --audio-out: " + dir_ + "/a.wav: cannot write: No space left on device\n", 0),
      0u)
      << r.err;
  std::string wav = fileText(dir_ + "/a.wav");
  ASSERT_GE(wav.size(), 44u);
  EXPECT_EQ(u32(wav, 40), wav.size() - 44);
  std::string trace = fileText(elsewhere + "/t.jsonl");
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.back(), '\n');
  std::string gif = fileText(elsewhere + "/r.gif");
  ASSERT_GT(gif.size(), 6u);
  EXPECT_EQ(gif.substr(0, 6), "GIF89a");
  EXPECT_EQ(gif.back(), '\x3b');
  std::string png = fileText(elsewhere + "/s.png");
  ASSERT_GT(png.size(), 12u);
  EXPECT_EQ(png.substr(png.size() - 8, 4), "IEND");
  for (const std::string& folder : {dir_, elsewhere}) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
    }
  }
  // TearDown() knows only dir_, so this folder is removed here.
  std::filesystem::remove_all(elsewhere);
}

}  // namespace
}  // namespace regiscan
