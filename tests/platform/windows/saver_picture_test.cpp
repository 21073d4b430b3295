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

}  // namespace
}  // namespace regiscan::windows
