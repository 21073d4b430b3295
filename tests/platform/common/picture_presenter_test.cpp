#include "platform/common/picture_presenter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/common/picture_layout.h"
#include "platform/common/picture_painter.h"
#include "services/monitor_image.h"
#include "services/screen.h"

namespace regiscan {
namespace {

using Clock = PicturePresenter::Clock;
using std::chrono::milliseconds;

// What a face would show: a canvas of its own, the presenter painting into it.
struct Face {
  std::vector<std::uint32_t> pixels;
  Canvas canvas;
  PictureRect place;
  Face(int width, int height, PictureRect at)
      : pixels(static_cast<std::size_t>(width) * height, 0xDEADBEEF),
        canvas{width, height, width, pixels.data()},
        place(at) {}
};

// A stand-in for a face's own shrinking: each output pixel the screen pixel at its top left.
void topLeftShrink(const MonitorImage& image, const PictureRect& place, Canvas& canvas) {
  for (int y = 0; y < place.height; ++y) {
    for (int x = 0; x < place.width; ++x) {
      const std::uint8_t* p =
          image.data() + (static_cast<std::size_t>(y * kScreenHeight / place.height) * kScreenWidth +
                          static_cast<std::size_t>(x * kScreenWidth / place.width)) *
                             3;
      canvas.pixels[(place.y + y) * canvas.pitch + place.x + x] =
          (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
    }
  }
}

// The steps of a show's screen, each a change the picture must follow.
const std::vector<std::function<void(Screen&)>>& steps() {
  static const std::vector<std::function<void(Screen&)>> all = {
      [](Screen& s) { s.openScreen(); },
      [](Screen& s) { s.writeText("TOTAL 1234", true); },
      [](Screen& s) { s.selectScreen(88, 0, 0); },
      [](Screen& s) { s.fillBox(100, 50, 180, 300, 7); },
      [](Screen& s) { s.fillBox(400, 200, 420, 210, 2); },
      [](Screen& s) { s.fillBox(0, 390, 639, 399, 5); },
      [](Screen& s) { s.setCursor(23, 1, 1); },
      [](Screen& s) { s.clearGraphics(); },
      [](Screen& s) { s.writeText("\x82\xa0 abc", false); },
      [](Screen& s) { s.setCursor(std::nullopt, std::nullopt, 0); },
  };
  return all;
}

struct Case {
  std::string name;
  int width, height;
  PictureRect place;
  bool ownShrink;
};

class Presenting : public ::testing::TestWithParam<Case> {};

// After every change, what the canvas holds is the picture of the screen as it is, painted whole
// afresh; and every pixel the change painted lies in a rectangle handed to the face to show.
TEST_P(Presenting, FollowsTheScreenAndHandsOverEveryPaintedPixel) {
  const Case& c = GetParam();
  Face face(c.width, c.height, c.place);
  Clock::time_point start{};
  PicturePresenter presenter(
      start, milliseconds(16),
      c.ownShrink ? PicturePresenter::ShrunkPainter(&topLeftShrink) : PicturePresenter::ShrunkPainter());
  presenter.paintOn(face.canvas, face.place);
  Screen screen;
  // Every step at a time the cursor is lit, each a frame apart: 0.8 s apart.
  Clock::time_point wall = start;
  int step = 0;
  for (const auto& change : steps()) {
    SCOPED_TRACE("step " + std::to_string(step++));
    change(screen);
    wall += milliseconds(800);
    EXPECT_TRUE(presenter.due(screen, wall, false));
    std::vector<std::uint32_t> before = face.pixels;
    MonitorComposer::Changes changes = presenter.compose(screen, wall, false);
    std::vector<CanvasRect> rects = presenter.paint(changes, wall, false);
    ASSERT_TRUE(presenter.shows(screen));
    EXPECT_FALSE(presenter.hasNews(screen, wall));

    MonitorImage image;
    composeMonitorImage(screen, screen.cursor().visible, image);
    std::vector<std::uint32_t> expected(face.pixels.size(), 0);
    Canvas whole{c.width, c.height, c.width, expected.data()};
    if (c.ownShrink) {
      topLeftShrink(image, c.place, whole);
    } else {
      paintAll(image, c.place, whole);
    }
    int wrong = 0, unshown = 0;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        std::size_t i = static_cast<std::size_t>(y) * c.width + x;
        if (face.pixels[i] != expected[i]) ++wrong;
        if (face.pixels[i] == before[i]) continue;
        bool shown = false;
        for (const CanvasRect& r : rects)
          shown = shown || (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height);
        if (!shown) ++unshown;
      }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(unshown, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Places, Presenting,
                         ::testing::Values(Case{"unscaled", 640, 400, {0, 0, 640, 400, 1}, false},
                                           Case{"twiceInAWindow", 1400, 900, placePicture(1400, 900, false),
                                                false},
                                           Case{"squeezed", 1366, 768, placePicture(1366, 768, false), false},
                                           Case{"shrunk", 152, 112, placePicture(152, 112, false), false},
                                           Case{"shrunkByTheFace", 152, 95, {0, 0, 152, 95, 0}, true}),
                         [](const auto& info) { return info.param.name; });

// The cursor is lit for 400 ms and dark for the next 400 ms: the picture has news at each turn,
// the presenter wakes for it, and no picture is due within a frame of the last but a forced one.
TEST(PicturePresenter, BlinksTheCursorAndKeepsFramesApart) {
  Clock::time_point start{};
  PicturePresenter presenter(start, milliseconds(16));
  std::vector<std::uint32_t> pixels(640 * 400);
  presenter.paintOn(Canvas{640, 400, 640, pixels.data()}, PictureRect{0, 0, 640, 400, 1});
  Screen screen;
  screen.openScreen();
  presenter.paint(presenter.compose(screen, start, true), start, true);
  EXPECT_FALSE(presenter.hasNews(screen, start + milliseconds(399)));
  EXPECT_TRUE(presenter.hasNews(screen, start + milliseconds(400)));
  EXPECT_EQ(presenter.nextWake(screen, start + milliseconds(5000), start + milliseconds(10)),
            start + milliseconds(400));
  EXPECT_EQ(presenter.nextWake(screen, start + milliseconds(100), start + milliseconds(10)),
            start + milliseconds(100));
  Clock::time_point dark = start + milliseconds(410);
  presenter.paint(presenter.compose(screen, dark, false), dark, false);
  EXPECT_FALSE(presenter.hasNews(screen, start + milliseconds(799)));
  EXPECT_TRUE(presenter.hasNews(screen, start + milliseconds(800)));

  screen.writeText("A", false);
  EXPECT_FALSE(presenter.due(screen, dark + milliseconds(15), false));
  EXPECT_TRUE(presenter.due(screen, dark + milliseconds(15), true));
  EXPECT_TRUE(presenter.due(screen, dark + milliseconds(16), false));
  EXPECT_EQ(presenter.nextWake(screen, start + milliseconds(5000), dark + milliseconds(1)),
            dark + milliseconds(16));

  // A blink started afresh is lit at once, and turns 400 ms later.
  Clock::time_point again = dark + milliseconds(16);
  presenter.restartBlink(again);
  presenter.paint(presenter.compose(screen, again, false), again, false);
  EXPECT_FALSE(presenter.hasNews(screen, again + milliseconds(399)));
  EXPECT_EQ(presenter.nextWake(screen, start + milliseconds(5000), again + milliseconds(100)),
            again + milliseconds(400));
}

}  // namespace
}  // namespace regiscan
