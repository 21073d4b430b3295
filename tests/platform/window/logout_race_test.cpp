// A logout: the session sends SIGTERM and the X server goes away a moment later. Whatever the
// program is doing when the server goes, it is gone within a few seconds, never left spinning, with
// the signal's exit code, and every output whole.

#include <gtest/gtest.h>

#include <string>

#include "output/png_writer.h"
#include "tests/platform/window/xvfb_run.h"
#include "tests/support/file_text.h"
#include "tests/support/tools.h"

namespace regiscan::window {
namespace {

using namespace xvfb;
using testing::fileText;

// The stand-in for XScreenSaver's window: prints its id and keeps the window until the server goes.
std::string helperWindow() {
#ifdef REGISCAN_TEST_XWINDOW
  return REGISCAN_TEST_XWINDOW;
#else
  return "false";
#endif
}

struct RaceCase {
  const char* name;
  const char* how;  // the program's words besides the outputs
  int delayMs;      // from SIGTERM to the server's end
  int exitCode;
};

class LogoutRace : public XvfbTest, public ::testing::WithParamInterface<RaceCase> {};

TEST_P(LogoutRace, TheProgramIsGoneWithTheSignalsCodeAndItsOutputsWhole) {
  REGISCAN_NEED_TOOL("Xvfb");
#ifndef REGISCAN_TEST_XWINDOW
  REGISCAN_NEED(false, "the test window helper was not built (the X11 headers, libx11-dev, are missing)");
#endif
  const RaceCase& c = GetParam();
  std::string delay = "0." + std::string(c.delayMs < 10 ? "00" : "0") + std::to_string(c.delayMs);
  std::ofstream(dir_ / "script.sh")
      << "cd '" << dir_.string() << "'\n"
      << "Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>display.txt >xvfb.log 2>&1 & x=$!\n"
      << "i=0; until [ -s display.txt ]; do i=$((i+1)); [ $i -gt 600 ] && exit 3; sleep 0.05; done\n"
      << "export DISPLAY=:$(cat display.txt)\n"
      << "'" << helperWindow() << "' 320 240 >id.txt 2>/dev/null &\n"
      << "i=0; until grep -q x id.txt 2>/dev/null; do i=$((i+1)); [ $i -gt 600 ] && exit 5; sleep 0.05; "
         "done\n"
      << "ID=$(cat id.txt)\n"
      << "'" << kProgram << "' " << c.how
      << " --passes=400 --silent --trace=t.jsonl --snapshot=s.png --audio-out=a.wav"
         " </dev/null >out.txt 2>err.txt & p=$!\n"
      // The show is on view once the first pass has ended.
      << "i=0; until [ -s t.jsonl ]; do i=$((i+1)); [ $i -gt 1200 ] && exit 4; sleep 0.05; done\n"
      // The pause is the race's own: how long the program has between the signal and the server's end.
      << "kill -TERM $p; sleep " << delay << "; kill -KILL $x\n"
      << "start=$(date +%s%N); i=0\n"
      << "while kill -0 $p 2>/dev/null; do i=$((i+1)); [ $i -gt 400 ] && { kill -KILL $p; echo spun "
         ">gone.txt; "
         "break; }; sleep 0.05; done\n"
      << "echo $(( ($(date +%s%N) - start) / 1000000 )) >>gone.txt\n"
      << "wait $p; echo $? >rc.txt\n";
  ASSERT_EQ(run("sh " + path("script.sh") + " >" + path("script.txt") + " 2>&1"), 0)
      << fileText(dir_ / "script.txt");
  std::string gone = fileText(dir_ / "gone.txt");
  ASSERT_EQ(gone.find("spun"), std::string::npos) << "still running 20 s after the signal";
  EXPECT_LE(std::stoi(gone), 3000) << "ms from the server's end to the program's";
  EXPECT_EQ(fileText(dir_ / "rc.txt"), std::to_string(c.exitCode) + "\n") << fileText(dir_ / "err.txt");
  // Whole trace lines, a WAV header that matches its samples, a snapshot that reads.
  std::string trace = fileText(dir_ / "t.jsonl");
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.back(), '\n');
  std::string wav = fileText(dir_ / "a.wav");
  ASSERT_GE(wav.size(), 44u);
  auto le32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(wav[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(wav[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(wav[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(wav[at + 3])) << 24;
  };
  EXPECT_EQ(le32(40), wav.size() - 44);
  int w = 0, h = 0;
  EXPECT_NO_THROW(readPng(path("s.png"), w, h));
  EXPECT_EQ(w, 640);
}

std::vector<RaceCase> raceCases() {
  std::vector<RaceCase> cases;
  for (int delay : {0, 1, 5, 10, 20, 30}) {
    for (int round : {1, 2}) {
      (void)round;
      cases.push_back({"window", "--display=window", delay, 143});
      cases.push_back({"root", "--root", delay, 0});
      cases.push_back({"windowId", "--window-id $ID", delay, 0});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Logout, LogoutRace, ::testing::ValuesIn(raceCases()),
                         [](const ::testing::TestParamInfo<RaceCase>& info) {
                           return std::string(info.param.name) + "After" +
                                  std::to_string(info.param.delayMs) + "ms" + std::to_string(info.index);
                         });

}  // namespace
}  // namespace regiscan::window
