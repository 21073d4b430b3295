#include "platform/windows/saver_picture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "output/png_writer.h"

namespace regiscan::windows {
namespace {

namespace fs = std::filesystem;

// A frame of the headless program: the show's own picture, bars, labels and notices.
MonitorImage headlessFrame(int pass) {
  fs::path dir = fs::temp_directory_path() / ("regiscan-saver-picture-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  std::string command = std::string(REGISCAN_BINARY_DIR) +
                        "/regiscan --display=none --passes=" + std::to_string(pass) +
                        " --frames=" + dir.string() + " >/dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  char name[32];
  std::snprintf(name, sizeof name, "frame-%06d.png", pass);
  int width = 0, height = 0;
  MonitorImage image = readPng((dir / name).string(), width, height);
  fs::remove_all(dir);
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 400);
  return image;
}

std::uint32_t channel(std::uint32_t pixel, int c) { return pixel >> (16 - 8 * c) & 0xFF; }

// `image` shrunk to `width` x `height`, painted at (1, 1) of a canvas a pixel larger all round: the
// pixels of the picture alone, with a check that nothing around it was touched.
std::vector<std::uint32_t> shrunk(const MonitorImage& image, int width, int height) {
  constexpr std::uint32_t kUntouched = 0xFF000000u;
  const int pitch = width + 2;
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(pitch) * (height + 2), kUntouched);
  Canvas canvas{pitch, height + 2, pitch, pixels.data()};
  shrinkPicture(image, PictureRect{1, 1, width, height, 0}, canvas);
  std::vector<std::uint32_t> picture;
  int touchedAround = 0;
  for (int y = 0; y < height + 2; ++y) {
    for (int x = 0; x < pitch; ++x) {
      std::uint32_t p = pixels[static_cast<std::size_t>(y * pitch + x)];
      if (x >= 1 && x <= width && y >= 1 && y <= height) {
        picture.push_back(p);
      } else if (p != kUntouched) {
        ++touchedAround;
      }
    }
  }
  EXPECT_EQ(touchedAround, 0) << "shrunk to " << width << "x" << height;
  return picture;
}

// Shrunk by a whole factor, each pixel is the rounded mean of its block of the frame.
TEST(SaverPicture, ShrunkByAWholeFactorIsTheMeanOfEachBlock) {
  MonitorImage frame = headlessFrame(3);
  ASSERT_EQ(frame.size(), static_cast<std::size_t>(kMonitorBytes));
  for (int factor : {1, 2, 4, 5}) {
    int width = 640 / factor, height = 400 / factor;
    std::vector<std::uint32_t> out = shrunk(frame, width, height);
    int wrong = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        for (int c = 0; c < 3; ++c) {
          unsigned sum = 0;
          for (int dy = 0; dy < factor; ++dy)
            for (int dx = 0; dx < factor; ++dx)
              sum += frame[static_cast<std::size_t>(((y * factor + dy) * 640 + x * factor + dx) * 3 + c)];
          unsigned n = static_cast<unsigned>(factor * factor);
          if (channel(out[static_cast<std::size_t>(y * width + x)], c) != (sum + n / 2) / n) ++wrong;
        }
      }
    }
    EXPECT_EQ(wrong, 0) << "factor " << factor;
  }
}

// Shrunk into the settings dialog's small monitor, every pixel lies between the darkest and the
// brightest pixel of the frame under it, and the picture keeps its brightness as a whole.
TEST(SaverPicture, ShrunkToThePreviewKeepsEachAreasColours) {
  MonitorImage frame = headlessFrame(5);
  ASSERT_EQ(frame.size(), static_cast<std::size_t>(kMonitorBytes));
  PictureRect place = placePicture(152, 112, false);
  std::vector<std::uint32_t> out = shrunk(frame, place.width, place.height);
  double inSum = 0, outSum = 0;
  for (std::uint8_t v : frame) inSum += v;
  int outside = 0;
  for (int y = 0; y < place.height; ++y) {
    int y0 = y * 400 / place.height, y1 = ((y + 1) * 400 + place.height - 1) / place.height;
    for (int x = 0; x < place.width; ++x) {
      int x0 = x * 640 / place.width, x1 = ((x + 1) * 640 + place.width - 1) / place.width;
      for (int c = 0; c < 3; ++c) {
        unsigned lo = 255, hi = 0;
        for (int sy = y0; sy < y1; ++sy)
          for (int sx = x0; sx < x1; ++sx) {
            unsigned v = frame[static_cast<std::size_t>((sy * 640 + sx) * 3 + c)];
            lo = std::min(lo, v);
            hi = std::max(hi, v);
          }
        unsigned v = channel(out[static_cast<std::size_t>(y * place.width + x)], c);
        if (v < lo || v > hi) ++outside;
        outSum += v;
      }
    }
  }
  EXPECT_EQ(outside, 0);
  double inMean = inSum / (640.0 * 400 * 3), outMean = outSum / (place.width * place.height * 3.0);
  EXPECT_NEAR(outMean, inMean, 0.5);
  EXPECT_GT(inMean, 1.0);  // the frame is not black: there is something to keep
}

// The places worked by hand at whole scales: 1920 x 1080 holds scale 2 (1280 x 800 at 320, 140),
// 1366 x 768 scale 1 (640 x 400 at 363, 184); a place is in the window's pixels, the window's top
// left being the desktop's leftmost and topmost point.
TEST(SaverPicture, EachMonitorGetsItsPlaceOrTheMainOneAlone) {
  const ScreenArea big{0, 0, 1920, 1080};
  const ScreenArea rightOfIt{1920, 0, 3286, 768};
  const ScreenArea leftBelow{-1366, 312, 0, 1080};
  const PictureRect bigPlace{320, 140, 1280, 800, 2};
  struct Case {
    const char* what;
    ScreenArea window;
    std::vector<ScreenArea> monitors;
    bool every;
    std::vector<PictureRect> places;
  };
  const Case cases[] = {
      {"one monitor", big, {big}, false, {bigPlace}},
      {"one monitor, every one", big, {big}, true, {bigPlace}},
      {"a second to the right, main only", {0, 0, 3286, 1080}, {rightOfIt, big}, false, {bigPlace}},
      {"a second to the right, both",
       {0, 0, 3286, 1080},
       {big, rightOfIt},
       true,
       {bigPlace, {1920 + 363, 184, 640, 400, 1}}},
      {"a second left of the origin, main only",
       {-1366, 0, 1920, 1080},
       {leftBelow, big},
       false,
       {{1366 + 320, 140, 1280, 800, 2}}},
      {"a second left of the origin, both",
       {-1366, 0, 1920, 1080},
       {leftBelow, big},
       true,
       {{363, 312 + 184, 640, 400, 1}, {1366 + 320, 140, 1280, 800, 2}}},
      {"none at the origin: the first is the main one",
       {100, 0, 3386, 1080},
       {{100, 0, 2020, 1080}, {2020, 0, 3386, 768}},
       false,
       {bigPlace}},
      {"a monitor past the window is cut to it", {0, 0, 1920, 1080}, {{0, 0, 1920, 1200}}, false, {bigPlace}},
      {"a monitor outside the window gets none", big, {big, {1920, 0, 3286, 768}}, true, {bigPlace}},
      {"no monitors", big, {}, true, {}},
  };
  PictureScale whole{PictureScale::Rule::whole};
  for (const Case& c : cases) {
    std::vector<PictureRect> places = monitorPlaces(c.window, c.monitors, c.every, whole);
    EXPECT_EQ(places, c.places) << c.what;
  }
}

}  // namespace
}  // namespace regiscan::windows
