// Runs held to the system's limits: too little address space, too few descriptors, a file-size
// limit. None ends by a signal; each says what went wrong in one line and exits 2; a run refused
// at its start leaves every earlier file as it was and makes no folder; what was written before a
// write failed stays.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "finished_outputs.h"
#include "run_program.h"
#include "tests/support/tools.h"

namespace regiscan {
namespace {

namespace fs = std::filesystem;
using testing::fileText;

class ResourceLimits : public ::testing::Test {
 protected:
  void SetUp() override {
    REGISCAN_NEED_TOOL("prlimit");
    folder_ = ::testing::TempDir() + "/regiscan-limits-" + std::to_string(::getpid());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  std::string path(const std::string& name) const { return folder_ + "/" + name; }
  // The program in the folder with `limit` set (prlimit's words: --as=BYTES, --nofile=N, ...).
  testing::ProgramResult runLimited(const std::string& limit, const std::string& arguments) {
    return testing::runProgram(arguments, "</dev/null", "", "cd " + folder_ + " && prlimit " + limit + " ");
  }
  // Every file in the folder but those named.
  std::vector<std::string> others(std::initializer_list<std::string> known) const {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(folder_)) {
      std::string name = e.path().filename();
      if (std::find(known.begin(), known.end(), name) == known.end()) found.push_back(name);
    }
    return found;
  }
  std::string folder_;
};

// Too little address space, at limits across the range where the program starts but the memory
// runs out at some point of its run: 0, or 2 with one line that says so, never a signal (127 only
// where the loader itself cannot start it). No temporary file is left; the recording there before
// is kept unless a whole one replaced it; a run refused before its show leaves the trace as it was.
TEST_F(ResourceLimits, MemoryRunningOutIsAnErrorNeverACrash) {
  if (std::getenv("REGISCAN_SANITIZER_RUN"))
    GTEST_SKIP() << "a sanitizer's shadow memory needs more than these limits";
  ASSERT_EQ(
      runLimited("--as=unlimited", "--display=none --passes=3 --record=old.gif --trace=old.jsonl").exitCode,
      0);
  const std::string oldGif = fileText(path("old.gif")), oldTrace = fileText(path("old.jsonl"));
  int ran = 0;
  for (int kb = 20000; kb <= 40000; kb += 500) {
    SCOPED_TRACE(std::to_string(kb) + " kB");
    fs::copy_file(path("old.gif"), path("r.gif"), fs::copy_options::overwrite_existing);
    fs::copy_file(path("old.jsonl"), path("t.jsonl"), fs::copy_options::overwrite_existing);
    auto r = runLimited("--as=" + std::to_string(kb * 1024),
                        "--display=none --passes=30 --record=r.gif --trace=t.jsonl");
    ASSERT_TRUE(r.exitCode == 0 || r.exitCode == 2 || r.exitCode == 127) << r.exitCode << ": " << r.err;
    EXPECT_EQ(others({"old.gif", "old.jsonl", "r.gif", "t.jsonl"}), std::vector<std::string>{});
    if (r.exitCode == 127) continue;
    std::string gif = fileText(path("r.gif")), trace = fileText(path("t.jsonl"));
    EXPECT_TRUE(gif == oldGif || (!gif.empty() && gif.back() == ';')) << "the recording is damaged";
    EXPECT_TRUE(trace.empty() || trace.back() == '\n') << "the trace ends in a cut line";
    if (r.exitCode == 0) {
      ++ran;
      continue;
    }
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "not one line: " << r.err;
    EXPECT_NE(r.err.find("out of memory"), std::string::npos) << r.err;
    // Told without an option: nothing was opened yet.
    if (r.err == "regiscan: out of memory\n") {
      EXPECT_EQ(trace, oldTrace) << "a refused run touched the trace";
    }
  }
  EXPECT_GT(ran, 0) << "no limit let the program run";
}

// One descriptor too few for the last output: refused at the start, the trace and the WAV of an
// earlier run byte for byte as they were, and no folder made for the frames.
TEST_F(ResourceLimits, ARunRefusedForWantOfDescriptorsTouchesNothing) {
  if (std::getenv("REGISCAN_SANITIZER_RUN"))
    GTEST_SKIP() << "the sanitizers' reports need descriptors of their own";
  const std::string outputs = "--trace=tr.jsonl --audio-out=a.wav --frames=fr";
  ASSERT_EQ(
      runLimited("--nofile=64", "--display=none --passes=3 --trace=tr.jsonl --audio-out=a.wav").exitCode, 0);
  const std::string trace = fileText(path("tr.jsonl")), wav = fileText(path("a.wav"));
  ASSERT_FALSE(trace.empty());
  auto r = runLimited("--nofile=6", "--display=none --passes=3 " + outputs);
  EXPECT_EQ(r.exitCode, 2) << r.err;
  EXPECT_NE(r.err.find("Too many open files"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "not one line: " << r.err;
  EXPECT_EQ(fileText(path("tr.jsonl")), trace);
  EXPECT_EQ(fileText(path("a.wav")), wav);
  EXPECT_FALSE(fs::exists(path("fr")));
  EXPECT_EQ(others({"tr.jsonl", "a.wav"}), std::vector<std::string>{});
}

// A file-size limit cuts the WAV short: every sample that reached the file stays (all but the
// last block at the most), and the header tells their number.
TEST_F(ResourceLimits, AWavCutByAFileSizeLimitKeepsTheSoundThatFit) {
  for (std::size_t limit : {100 * 1024, 400 * 1024}) {
    SCOPED_TRACE(std::to_string(limit) + " bytes");
    auto r = runLimited("--fsize=" + std::to_string(limit), "--display=none --passes=200 --audio-out=a.wav");
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
    std::string wav = fileText(path("a.wav"));
    EXPECT_GE(wav.size(), limit - 4096);
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(testing::littleEndian32(wav, 40), wav.size() - 44);
    EXPECT_EQ(testing::littleEndian32(wav, 4), wav.size() - 8);
  }
}

}  // namespace
}  // namespace regiscan
