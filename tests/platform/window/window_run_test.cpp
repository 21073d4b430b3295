// The built program run in a window on a virtual X server, compared with the headless platform:
// the picture read back from the X server, the text left on standard output, and the sound the
// live audio path played.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/window/display_probe.h"
#include "platform/window/window_host.h"
#include "tests/platform/window/xvfb_run.h"

namespace regiscan::window {
namespace {

using namespace xvfb;

class WindowRun : public XvfbTest {
 protected:
  void SetUp() override {
    XvfbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_EQ(run(kProgram + " --display=none --passes=3 --frames=" + path("frames") + " --snapshot=" +
                  path("final.png") + " --audio-out=" + path("sound.wav") + " >" + path("headless.txt")),
              0);
  }
};

// The picture goes into the window through shared memory of the program's own, or through SDL's
// window surface where that cannot be had (a server without MIT-SHM): both show what the headless
// platform composes.
TEST_F(WindowRun, ShowsWhatTheHeadlessPlatformComposesAndWritesTheSameText) {
  // The second pass's picture stays on view from just after its beep starts until the next beep:
  // hold the window still 0.1 s into that beep, told by the headless sound.
  std::vector<Tone> tones = tonesOf(samplesOf(path("sound.wav"), true));
  ASSERT_GE(tones.size(), 4u);
  double holdAt = tones[2].start + 0.1;
  for (const char* server : {"", "-extension MIT-SHM"}) {
    SCOPED_TRACE(*server ? "through SDL's window surface" : "through shared memory");
    int status = underXvfb("REGISCAN_WINDOW_HOLD_AT=" + std::to_string(holdAt) +
                               " SDL_AUDIODRIVER=dummy $REGISCAN_HELD --display=window --passes=3 --scale=1 "
                               ">out.txt 2>err.txt &\n"
                               "pid=$!\n"
                               "waitFor 'window held' && xwd -silent -name regiscan -out mid.xwd\n"
                               "waitFor 'final screen' && xwd -silent -name regiscan -out final.xwd\n"
                               "wait $pid; echo $? >rc.txt\n",
                           "1024x768", server);
    ASSERT_NO_FATAL_FAILURE(expectCleanEnd(status));
    EXPECT_EQ(fileText(dir_ / "out.txt"), fileText(dir_ / "headless.txt"));

    int w = 0, h = 0, rw = 0, rh = 0;
    std::vector<std::uint8_t> mid = grabbed("mid.xwd", w, h);
    std::vector<std::uint8_t> frame = readPng(path("frames/frame-000002.png"), rw, rh);
    ASSERT_EQ(w, rw);
    ASSERT_EQ(h, rh);
    EXPECT_TRUE(mid == frame) << "the held picture differs from the headless frame of pass 2";

    std::vector<std::uint8_t> final = grabbed("final.xwd", w, h);
    std::vector<std::uint8_t> snapshot = readPng(path("final.png"), rw, rh);
    ASSERT_EQ(w, rw);
    ASSERT_EQ(h, rh);
    ASSERT_EQ(final.size(), snapshot.size());
    // The text's own colour, from the payment lines of the snapshot.
    std::uint8_t text = *std::max_element(snapshot.begin(), snapshot.end());
    ASSERT_GT(text, 0);
    std::size_t differing = 0;
    for (std::size_t i = 0; i < final.size(); ++i) {
      int x = static_cast<int>(i / 3 % static_cast<std::size_t>(w));
      int y = static_cast<int>(i / 3 / static_cast<std::size_t>(w));
      // The cursor at row 23, column 1 blinks: its two lines may be lit.
      bool cursor = x < 8 && (y == 366 || y == 367);
      if (final[i] != snapshot[i] && !(cursor && final[i] == text)) ++differing;
    }
    EXPECT_EQ(differing, 0u) << "the final screen differs from the headless snapshot";
  }
}

TEST_F(WindowRun, PlaysTheHeadlessSoundLive) {
  int status = underXvfb(
      "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=live.raw $REGISCAN --display=window --passes=3 --scale=1 "
      ">out.txt 2>err.txt; echo $? >rc.txt\n");
  ASSERT_NO_FATAL_FAILURE(expectCleanEnd(status));

  std::vector<Tone> want = tonesOf(samplesOf(path("sound.wav"), true));
  std::vector<Tone> got = tonesOf(samplesOf(path("live.raw"), false));
  // Three ordinary beeps, 792 Hz then 660 Hz for 109.9 ms each, back to back; the last cut short
  // by the end of the program.
  ASSERT_EQ(want.size(), 6u);
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE("tone " + std::to_string(i));
    EXPECT_NEAR(want[i].pitch, i % 2 == 0 ? 792.0 : 660.0, 4.0);
    EXPECT_NEAR(got[i].pitch, want[i].pitch, want[i].pitch * 0.005);
    if (i + 1 < want.size()) {
      EXPECT_NEAR(want[i].length, 0.1099, 0.0015);
      EXPECT_NEAR(got[i].length, want[i].length, 0.001);
      // No gap: the next tone starts where this one ends, as in the headless sound.
      EXPECT_NEAR(got[i + 1].start - got[i].start, want[i + 1].start - want[i].start, 0.001);
    } else {
      // The cut falls past what the device has taken (the sound is queued more than a block behind
      // machine time): the tone ends about where the headless one does.
      EXPECT_NEAR(got[i].length, want[i].length + 0.005, 0.0065);
    }
  }
}

TEST(WindowDisplay, IsNotReachableWithoutADisplay) {
  std::vector<std::pair<const char*, std::string>> saved;
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
    if (const char* v = std::getenv(name)) saved.emplace_back(name, v);
    ::unsetenv(name);
  }
  DisplayProbe probe = probeDisplays();
  EXPECT_EQ(probe.driver, "");
  EXPECT_EQ(probe.problem, "neither DISPLAY nor WAYLAND_DISPLAY is set");
  for (const auto& [name, value] : saved) ::setenv(name, value.c_str(), 1);
}

}  // namespace
}  // namespace regiscan::window
