// The built program inside a window it did not open, as XScreenSaver runs it: the window made by a
// small X client of the test's, named in XSCREENSAVER_WINDOW or on the command line, standard input
// /dev/null. The picture is read back from the X server and by a bar-code reader, and the window is
// resized under it. How SIGTERM ends it is window_endings_test.cpp's table.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/platform/window/xvfb_run.h"
#include "tests/support/tools.h"

namespace regiscan::window {
namespace {

using namespace xvfb;

// Pixels of a `width`-wide grab that are not what they should be: the monitor picture `frame`
// (640 x 400) at (x, y) with every pixel widened to scale x scale, and black all around it.
std::size_t wrongPixels(const std::vector<std::uint8_t>& grab, int width, int height,
                        const std::vector<std::uint8_t>& frame, int x, int y, int scale) {
  std::size_t wrong = 0;
  for (int gy = 0; gy < height; ++gy) {
    for (int gx = 0; gx < width; ++gx) {
      const std::uint8_t* got = grab.data() + (static_cast<std::size_t>(gy) * width + gx) * 3;
      int fx = (gx - x) / scale, fy = (gy - y) / scale;
      bool inside = gx >= x && gy >= y && fx < 640 && fy < 400;
      static constexpr std::uint8_t kBlack[3] = {0, 0, 0};
      const std::uint8_t* want =
          inside ? frame.data() + (static_cast<std::size_t>(fy) * 640 + fx) * 3 : kBlack;
      if (got[0] != want[0] || got[1] != want[1] || got[2] != want[2]) ++wrong;
    }
  }
  return wrong;
}

class XScreenSaverTest : public XvfbTest {
 protected:
  void SetUp() override {
    XvfbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
#ifndef REGISCAN_TEST_XWINDOW
    REGISCAN_NEED(false, "the test window helper was not built (the X11 headers, libx11-dev, are missing)");
#else
    REGISCAN_NEED_TOOL("zbarimg");
#endif
  }
  // The script's end: SIGTERM to the program, and the helper's window closed.
  static std::string endBySignal() { return kEndBySigterm + "[ -n \"$HELPER\" ] && kill $HELPER\nexit 0\n"; }
};

// The root window is that of a 1600 x 1200 screen, the helper's 800 x 600.
class Embedded : public XScreenSaverTest, public ::testing::WithParamInterface<EmbedStart> {};

// Held 0.1 s into the second pass's beep, the window shows that pass's picture, as the headless
// platform composed it, at the place the whole scales put it: 800 x 600 takes the picture at
// scale 1 at (80, 100); resized to 1400 x 900 it takes scale 2 at (60, 50); the 1600 x 1200 root
// window takes scale 2 at (160, 200). Black all around: the program paints its whole window.
TEST_P(Embedded, ShowsTheBarCodeFittedToTheWindow) {
  const EmbedStart& c = GetParam();
  ASSERT_EQ(run(kProgram + " --display=none --passes=3 --frames=" + path("frames") +
                " --audio-out=" + path("sound.wav") + " --trace=" + path("trace.jsonl") + " >/dev/null"),
            0);
  std::vector<std::string> codes = tracedCodes(fileText(dir_ / "trace.jsonl"));
  ASSERT_EQ(codes.size(), 3u);
  std::vector<Tone> tones = tonesOf(samplesOf(path("sound.wav"), true));
  ASSERT_GE(tones.size(), 4u);
  double holdAt = tones[2].start + 0.1;

  std::string grab = c.root ? "xwd -silent -root" : "xwd -silent -id $ID";
  // The case's start names the program; here it is the one that holds its picture.
  std::string script = (c.root ? std::string() : openWindow("800 600")) + "REGISCAN=$REGISCAN_HELD\n" +
                       "REGISCAN_WINDOW_HOLD_AT=" + std::to_string(holdAt) +
                       " REGISCAN_WINDOW_HOLD_FOR=60 SDL_AUDIODRIVER=dummy " + c.start +
                       " --scale=whole </dev/null >out.txt 2>err.txt &\npid=$!\n"
                       "waitFor 'window held' || exit 1\n" +
                       grab + " -out first.xwd\n";
  if (!c.root) {
    script += "$XWINDOW resize $ID 1400 900\nwaitUntil 'paintedTo 1400 900'\n" + grab + " -out resized.xwd\n";
  }
  int status = underXvfb(script + endBySignal(), "1600x1200");
  ASSERT_NO_FATAL_FAILURE(expectCleanEnd(status));

  int fw = 0, fh = 0;
  std::vector<std::uint8_t> frame = readPng(path("frames/frame-000002.png"), fw, fh);
  ASSERT_EQ(fw, 640);
  ASSERT_EQ(fh, 400);
  struct Look {
    const char* xwd;
    int width, height, x, y, scale;
  };
  std::vector<Look> looks;
  if (c.root) {
    looks.push_back({"first.xwd", 1600, 1200, 160, 200, 2});
  } else {
    looks.push_back({"first.xwd", 800, 600, 80, 100, 1});
    looks.push_back({"resized.xwd", 1400, 900, 60, 50, 2});
  }
  for (const Look& look : looks) {
    SCOPED_TRACE(look.xwd);
    int w = 0, h = 0;
    std::vector<std::uint8_t> shown = grabbed(look.xwd, w, h);
    ASSERT_EQ(w, look.width);
    ASSERT_EQ(h, look.height);
    EXPECT_EQ(wrongPixels(shown, w, h, frame, look.x, look.y, look.scale), 0u);
    EXPECT_EQ(barCodeIn(path(std::string(look.xwd) + ".png")), codes[1]);
  }
}

INSTANTIATE_TEST_SUITE_P(Windows, Embedded, ::testing::ValuesIn(kEmbedStarts),
                         [](const auto& info) { return std::string(info.param.what); });

// How many rows of a grab show the same bar code: the most frequent row with at least 22 light
// bars on dark (a JAN-8 has 22 bars, a JAN-13 30); no row of text has so many.
int barCodeRows(const std::vector<std::uint8_t>& grab, int width, int height) {
  std::map<std::string, int> rows;
  int most = 0;
  for (int y = 0; y < height; ++y) {
    std::string row(grab.begin() + static_cast<std::ptrdiff_t>(y) * width * 3,
                    grab.begin() + static_cast<std::ptrdiff_t>(y + 1) * width * 3);
    int bars = 0;
    for (int x = 1; x < width; ++x)
      bars += static_cast<std::uint8_t>(row[3 * x]) > 128 && static_cast<std::uint8_t>(row[3 * x - 3]) <= 128;
    if (bars >= 22) most = std::max(most, ++rows[row]);
  }
  return most;
}

// Silent, as XScreenSaver's settings start it, and left to run: with standard input /dev/null the
// show does not end at its end of input; whenever the window is looked at it shows a bar code (one a
// reader finds, where its check digit is right, is a code of the show's).
TEST_F(XScreenSaverTest, RunsOnWithoutKeysShowingBarCodes) {
  ASSERT_EQ(run(kProgram + " --display=none --passes=60 /s --trace=" + path("trace.jsonl") + " >/dev/null"),
            0);
  std::vector<std::string> traced = tracedCodes(fileText(dir_ / "trace.jsonl"));
  ASSERT_EQ(traced.size(), 60u);
  std::set<std::string> codes(traced.begin(), traced.end());

  constexpr int kLooks = 8;
  int status =
      underXvfb(openWindow("800 600") +
                    "SDL_AUDIODRIVER=dummy $REGISCAN /s -window-id $ID </dev/null >out.txt 2>err.txt &\n"
                    "pid=$!\nwaitUntil 'showsCode -id $ID'\n"
                    "for n in $(seq " +
                    std::to_string(kLooks) +
                    "); do xwd -silent -id $ID -out shown$n.xwd; sleep 0.05; done\n" + endBySignal(),
                "1024x768");
  ASSERT_NO_FATAL_FAILURE(expectCleanEnd(status));

  for (int n = 1; n <= kLooks; ++n) {
    std::string name = "shown" + std::to_string(n) + ".xwd";
    SCOPED_TRACE(name);
    int w = 0, h = 0;
    std::vector<std::uint8_t> shown = grabbed(name, w, h);
    // Every module of a code is a box 91 lines tall, fitted to this window at 1.25 rows a line
    // (800 x 500): 113 or 114 rows alike; between the label of the next code and the swap that
    // shows it, that label and a notice may cross it.
    int rows = barCodeRows(shown, w, h);
    EXPECT_GE(rows, (91 - 2 * 16) * 5 / 4 - 1);
    EXPECT_LE(rows, 114);
    std::string code = barCodeIn(path(name + ".png"));
    if (!code.empty()) {
      EXPECT_TRUE(codes.count(code)) << code << " is not a code of the show's first passes";
    }
  }
}

}  // namespace
}  // namespace regiscan::window
