/*
 * Encodes test images with encodeSixel, has the external sixel2png tool turn the result back into
 * pixels, and compares the two images channel by channel. A SixelCase carries each image with its
 * size and tolerance from the builder functions into the parameterised suite, and decoded() makes
 * the way back through a PNG in a temporary directory. The last two tests work without the tool:
 * they bound the length of the output and check that a buffer not matching its dimensions is
 * refused.
 */
#include "platform/terminal/sixel_encoder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "output/png_writer.h"
#include "services/code_page_932.h"
#include "services/monitor_image.h"
#include "services/screen.h"
#include "tests/support/tools.h"

namespace regiscan::terminal {
namespace {

namespace fs = std::filesystem;

// The image that libsixel's decoder makes of a sixel sequence.
std::vector<std::uint8_t> decoded(const std::string& sixel, int& width, int& height) {
  // The process id keeps test processes that run side by side out of each other's directory.
  // Within one process the path is the same for each call, so calls must not overlap.
  fs::path dir = fs::temp_directory_path() / ("regiscan-sixel-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before sixel2png opens it.
  std::ofstream(dir / "in.six", std::ios::binary) << sixel;
  std::string command = "sixel2png -i " + (dir / "in.six").string() + " -o " + (dir / "out.png").string();
  std::vector<std::uint8_t> rgb;
  // If the tool fails, the result stays empty and the caller's width and height stay as they were.
  if (std::system(command.c_str()) == 0) rgb = readPng((dir / "out.png").string(), width, height);
  fs::remove_all(dir);
  return rgb;
}

struct SixelCase {
  const char* what;
  std::vector<std::uint8_t> rgb;
  int width, height;
  int tolerance;  // per channel: intensities travel in whole percent
};

// Names the case in test listings rather than dumping its bytes.
void PrintTo(const SixelCase& c, std::ostream* os) { *os << c.what; }

// The monitor image of the show's screen: a bar code on the page shown, a label and a notice.
SixelCase showScreen() {
  Screen s;
  s.openScreen();
  s.selectScreen(kGraphicsMode, 0, 0);
  s.setCursor(std::nullopt, std::nullopt, 0);
  // The fixed seed gives the same bars on each run, so the size limit checked below is measured on
  // the same picture.
  std::mt19937 rng(7);
  for (int i = 0; i < 95; ++i) {
    int x = 224 + 3 * i;
    if (rng() % 2) s.fillBox(x, 144, x + 2, 234, kWhite);
  }
  s.setCursor(16, 29, std::nullopt);
  // 5C is already a Shift-JIS byte, so it is added after the conversion. It has a literal of its
  // own because a hex escape takes in all hex digits that follow, here 1, 6 and 8.
  s.writeText(utf8ToSjis("\uFF76\uFF6F\uFF8C\uFF9F\uFF88\uFF70\uFF84\uFF9E\uFF99") + "\x5C" + "168", false);
  s.setCursor(1, 1, std::nullopt);
  s.writeText(
      utf8ToSjis("\u4F55\u304B\u30AD\u30FC\u3092\u62BC\u3059\u3068\u7D42\u4E86\u3057\u307E\u3059\u3002"),
      true);
  MonitorImage image;
  composeMonitorImage(s, true, image);
  return {"show screen", image, kScreenWidth, kScreenHeight, 0};
}

// Horizontal stripes of all sixteen colours of the palette, 7 rows each, so bands and stripes
// never line up; the last band is cut short (400 is not a multiple of 6).
SixelCase paletteStripes() {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kScreenWidth) * kScreenHeight * 3);
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      // The x term moves on one colour every 40 columns, so one band holds several colours at
      // once: at x = 80, y = 14 the index is 2 + 2 = 4.
      const Rgb& c = kPalette[static_cast<std::size_t>((y / 7 + x / 40) % 16)];
      std::size_t i = (static_cast<std::size_t>(y) * kScreenWidth + x) * 3;
      rgb[i] = c.r;
      rgb[i + 1] = c.g;
      rgb[i + 2] = c.b;
    }
  }
  // 119 and 170 are not whole percents of 255: 47 % and 67 % come back as 120 and 171.
  return {"palette stripes", rgb, kScreenWidth, kScreenHeight, 1};
}

SixelCase noise(int width, int height) {
  std::mt19937 rng(static_cast<unsigned>(width * 1000 + height));
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
  for (std::size_t i = 0; i < rgb.size(); i += 3) {
    bool lit = rng() % 3 == 0;
    rgb[i] = rgb[i + 1] = rgb[i + 2] = lit ? 255 : 0;
  }
  // 0 and 255 are exactly 0 and 100 percent, so rounding loses nothing and the tolerance can be 0.
  return {"noise", rgb, width, height, 0};
}

class SixelRoundTrip : public ::testing::TestWithParam<SixelCase> {};

TEST_P(SixelRoundTrip, DecodesToTheSamePixels) {
  REGISCAN_NEED_TOOL("sixel2png");
  const SixelCase& c = GetParam();
  std::string sixel = encodeSixel(c.rgb, c.width, c.height);
  ASSERT_TRUE(sixel.starts_with("\x1bP"));
  ASSERT_TRUE(sixel.ends_with("\x1b\\"));
  int width = 0, height = 0;
  std::vector<std::uint8_t> back = decoded(sixel, width, height);
  ASSERT_EQ(width, c.width) << c.what;
  ASSERT_EQ(height, c.height) << c.what;
  // The loop below uses positions in back to index c.rgb, so the sizes must agree before it
  // starts.
  ASSERT_EQ(back.size(), c.rgb.size());
  int wrong = 0;
  for (std::size_t i = 0; i < back.size(); ++i) {
    // wrong++ is reached only for a channel out of tolerance, so it counts them all while only the
    // first five are described.
    if (std::abs(int(back[i]) - int(c.rgb[i])) > c.tolerance && wrong++ < 5) {
      ADD_FAILURE() << c.what << ": pixel (" << (i / 3) % c.width << ", " << (i / 3) / c.width << ") channel "
                    << i % 3 << " is " << int(back[i]) << ", not " << int(c.rgb[i]);
    }
  }
  EXPECT_EQ(wrong, 0) << c.what;
}

// The noise heights try the band edges: 1 row is less than a band, 13 rows are two bands and one
// row, 6 rows are exactly one band.
INSTANTIATE_TEST_SUITE_P(Images, SixelRoundTrip,
                         ::testing::Values(showScreen(), paletteStripes(), noise(1, 1), noise(7, 13),
                                           noise(31, 6)),
                         [](const auto& info) {
                           // The size is part of the name because the three noise cases would
                           // otherwise share one, and gtest refuses duplicates.
                           std::string n = std::string(info.param.what) + "_" +
                                           std::to_string(info.param.width) + "x" +
                                           std::to_string(info.param.height);
                           for (char& ch : n) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return n;
                         });

TEST(SixelEncoder, ABlackScreenIsSmallAndTheShowScreenStaysUnder40KB) {
  std::vector<std::uint8_t> black(static_cast<std::size_t>(kScreenWidth) * kScreenHeight * 3, 0);
  // Spelled out at one character a column, 67 bands of 640 columns would take 42,880 bytes, so
  // this limit fails if uniform stretches are not shortened.
  EXPECT_LT(encodeSixel(black, kScreenWidth, kScreenHeight).size(), 1500U);
  SixelCase show = showScreen();
  EXPECT_LT(encodeSixel(show.rgb, show.width, show.height).size(), 40'000U);
}

TEST(SixelEncoder, RefusesAnImageOfTheWrongSize) {
  // A 2 x 2 image needs 2 * 2 * 3 = 12 bytes, two more than this.
  std::vector<std::uint8_t> rgb(10);
  EXPECT_THROW(encodeSixel(rgb, 2, 2), std::invalid_argument);
}

}  // namespace
}  // namespace regiscan::terminal
