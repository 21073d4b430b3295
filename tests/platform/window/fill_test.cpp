// The picture filling a whole screen, as a full-screen window and on the root window, read back
// from the X server: how large the bar code shows against its modules and lines, where the
// picture lies, that a reader finds the code, and how it compares with the headless frame: equal
// to it widened pixel for pixel at a whole scale; at any other scale, equal to ImageMagick's
// point-sampled resize of it but within one pixel of an edge between two colours.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/platform/window/xvfb_run.h"
#include "tests/support/tools.h"

namespace regiscan::window {
namespace {

using namespace xvfb;

struct Rgb {
  const std::vector<std::uint8_t>* pixels;
  int width;
  const std::uint8_t* at(int x, int y) const {
    return pixels->data() + (static_cast<std::size_t>(y) * width + x) * 3;
  }
  bool same(int x, int y, const std::uint8_t* other) const {
    const std::uint8_t* p = at(x, y);
    return p[0] == other[0] && p[1] == other[1] && p[2] == other[2];
  }
};

// The extent of the bar code in a picture: the rows that show the most frequent row with at least
// 22 light bars on dark (a JAN-8 has 22 bars; no row of text repeats so often), from the first
// light pixel of such a row to its last.
struct CodeBox {
  int left = 0, right = -1, top = 0, bottom = -1;
  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }
};

CodeBox barCodeBox(const std::vector<std::uint8_t>& rgb, int width, int height) {
  auto light = [&](int x, int y) { return rgb[(static_cast<std::size_t>(y) * width + x) * 3] > 128; };
  std::map<std::string, std::vector<int>> rows;
  for (int y = 0; y < height; ++y) {
    int bars = 0;
    for (int x = 1; x < width; ++x) bars += light(x, y) && !light(x - 1, y);
    if (bars < 22) continue;
    std::string row(rgb.begin() + static_cast<std::ptrdiff_t>(y) * width * 3,
                    rgb.begin() + static_cast<std::ptrdiff_t>(y + 1) * width * 3);
    rows[row].push_back(y);
  }
  CodeBox box;
  const std::vector<int>* most = nullptr;
  for (const auto& [row, ys] : rows) {
    if (!most || ys.size() > most->size()) most = &ys;
  }
  if (!most) return box;
  box.top = most->front();
  box.bottom = most->back();
  int y = box.top;
  box.left = 0;
  while (box.left < width && !light(box.left, y)) ++box.left;
  box.right = width - 1;
  while (box.right > 0 && !light(box.right, y)) --box.right;
  return box;
}

struct FillCase {
  const char* what;
  const char* screen;  // WxH
  int width, height;
  const char* options;
  // Where the picture lies, worked by hand from the rule: fit keeps whole columns where they fill
  // nearly as much as the largest picture of its aspect (the lines squeezed by at most a quarter),
  // else fits that picture; whole keeps the largest whole scale.
  int x, y, pictureWidth, pictureHeight;
  int wholeScale;  // 0 where the scale is not whole
};

void PrintTo(const FillCase& c, std::ostream* os) { *os << c.options << " at " << c.screen; }

class FillTheScreen : public XvfbTest, public ::testing::WithParamInterface<FillCase> {
 protected:
  void SetUp() override {
    XvfbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    REGISCAN_NEED_TOOL("zbarimg");
    if (std::string(GetParam().options).find("--root") == std::string::npos) {
      REGISCAN_NEED_TOOL("openbox");
      REGISCAN_NEED_TOOL("xprop");
    }
  }
};

TEST_P(FillTheScreen, AsLargeAsFitsAndSharp) {
  const FillCase& c = GetParam();
  ASSERT_EQ(run(kProgram + " --display=none --passes=3 --frames=" + path("frames") +
                " --audio-out=" + path("sound.wav") + " >/dev/null"),
            0);
  std::vector<Tone> tones = tonesOf(samplesOf(path("sound.wav"), true));
  ASSERT_GE(tones.size(), 4u);
  char holdAt[32];
  std::snprintf(holdAt, sizeof holdAt, "%.6f", tones[2].start + 0.1);
  // A window of its own fills the screen when a window manager makes it full screen.
  const bool ownWindow = std::string(c.options).find("--root") == std::string::npos;
  std::string script = ownWindow ? "openbox --sm-disable >wm.txt 2>&1 & wm=$!\n"
                                   "waitUntil 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "
                                   "\"window id\"' || exit 1\n"
                                 : "wm=\n";
  script += std::string("REGISCAN_WINDOW_HOLD_AT=") + holdAt +
            " REGISCAN_WINDOW_HOLD_FOR=60 SDL_AUDIODRIVER=dummy $REGISCAN_HELD " + c.options +
            " </dev/null >out.txt 2>err.txt &\npid=$!\n"
            "waitFor 'window held' || exit 1\n"
            "xwd -silent -root -out shown.xwd\n" +
            kEndBySigterm + "[ -n \"$wm\" ] && kill $wm\nexit 0\n";
  int status = underXvfb(script, c.screen);
  ASSERT_EQ(status, 0) << fileText(dir_ / "xvfb.txt");
  // SIGTERM ends a window of its own as any ending signal does; the root window's as XScreenSaver's.
  EXPECT_EQ(fileText(dir_ / "rc.txt"), ownWindow ? "143\n" : "0\n") << fileText(dir_ / "err.txt");

  int fw = 0, fh = 0;
  std::vector<std::uint8_t> frame = readPng(path("frames/frame-000002.png"), fw, fh);
  ASSERT_EQ(fw, 640);
  ASSERT_EQ(fh, 400);
  int w = 0, h = 0;
  std::vector<std::uint8_t> shown = grabbed("shown.xwd", w, h);
  ASSERT_EQ(w, c.width);
  ASSERT_EQ(h, c.height);

  // How large it shows, from the bar code alone: its width over its columns in the frame, its
  // height over its lines, against the largest picture of the monitor's aspect that fits.
  CodeBox inFrame = barCodeBox(frame, fw, fh), inGrab = barCodeBox(shown, w, h);
  ASSERT_GT(inFrame.width(), 0);
  ASSERT_GT(inGrab.width(), 0) << "no bar code on the screen";
  double columns = static_cast<double>(inGrab.width()) / inFrame.width();
  double lines = static_cast<double>(inGrab.height()) / inFrame.height();
  double fitWidth = std::min<double>(w, h * 1.6), fitHeight = fitWidth / 1.6;
  double fill = std::max(640 * columns / fitWidth, 400 * lines / fitHeight);
  std::printf(
      "%s at %s: columns x %.3f, lines x %.3f; %.0f %% of the width and %.0f %% of the height that "
      "fit\n",
      c.options, c.screen, columns, lines, 100 * 640 * columns / fitWidth, 100 * 400 * lines / fitHeight);
  EXPECT_NEAR(inGrab.left, c.x + inFrame.left * c.pictureWidth / 640.0, 2.0);
  EXPECT_NEAR(inGrab.top, c.y + inFrame.top * c.pictureHeight / 400.0, 2.0);
  if (c.wholeScale > 0) {
    EXPECT_EQ(inGrab.width(), inFrame.width() * c.wholeScale);
    EXPECT_EQ(inGrab.height(), inFrame.height() * c.wholeScale);
  } else {
    EXPECT_GE(fill, 0.9);
  }
  EXPECT_EQ(barCodeIn(path("shown.xwd.png")), barCodeIn(path("frames/frame-000002.png")));
  ASSERT_FALSE(barCodeIn(path("shown.xwd.png")).empty());

  // Against the frame resized by nearest pixels (widened pixel for pixel at a whole scale): a pixel
  // may differ only where the resize shows another colour beside it, and never outside the picture.
  ASSERT_EQ(run("convert '" + path("frames/frame-000002.png") + "' -filter point -resize " +
                std::to_string(c.pictureWidth) + "x" + std::to_string(c.pictureHeight) + "! '" +
                path("reference.png") + "'"),
            0);
  int rw = 0, rh = 0;
  std::vector<std::uint8_t> reference = readPng(path("reference.png"), rw, rh);
  ASSERT_EQ(rw, c.pictureWidth);
  ASSERT_EQ(rh, c.pictureHeight);
  Rgb got{&shown, w}, want{&reference, rw};
  static constexpr std::uint8_t kBlack[3] = {0, 0, 0};
  long differing = 0, offEdge = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int rx = x - c.x, ry = y - c.y;
      const bool inside = rx >= 0 && ry >= 0 && rx < rw && ry < rh;
      const std::uint8_t* expected = inside ? want.at(rx, ry) : kBlack;
      if (got.same(x, y, expected)) continue;
      ++differing;
      bool edge = false;
      for (int dy = -1; dy <= 1 && inside; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = rx + dx, ny = ry + dy;
          if (nx >= 0 && ny >= 0 && nx < rw && ny < rh && !want.same(nx, ny, expected)) edge = true;
        }
      }
      if (!edge && ++offEdge <= 5) ADD_FAILURE() << "pixel " << x << "," << y << " differs away from an edge";
    }
  }
  std::printf("%ld pixels differ from the point-sampled resize, all beside an edge\n", differing);
  EXPECT_EQ(offEdge, 0);
  if (c.wholeScale > 0) {
    EXPECT_EQ(differing, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Screens, FillTheScreen,
    ::testing::Values(
        FillCase{"fullscreenLaptop", "1366x768", 1366, 768, "--fullscreen", 43, 0, 1280, 768, 0},
        FillCase{"rootLaptop", "1366x768", 1366, 768, "--root", 43, 0, 1280, 768, 0},
        FillCase{"fullscreenFullHd", "1920x1080", 1920, 1080, "--fullscreen", 0, 0, 1920, 1080, 0},
        FillCase{"rootFullHd", "1920x1080", 1920, 1080, "--root", 0, 0, 1920, 1080, 0},
        // No whole column scale fills this one: fitted.
        FillCase{"rootFitted", "1000x700", 1000, 700, "--root", 0, 37, 1000, 625, 0},
        FillCase{"wholeLaptop", "1366x768", 1366, 768, "--fullscreen --scale=whole", 363, 184, 640, 400, 1},
        FillCase{"wholeFullHd", "1920x1080", 1920, 1080, "--root --scale=whole", 320, 140, 1280, 800, 2}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace regiscan::window
