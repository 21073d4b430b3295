// The program's icon as each system gets it: the icon theme's and the page's PNG files at their
// sizes with an alpha channel, bars that stay sharp down to 16 pixels, the page's tiles opaque with
// the label inside the round mask's safe zone, and the window's _NET_WM_ICON pixels the desktop's
// icons of their sizes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "output/png_writer.h"
#include "platform/window/window_icon_pixels.h"
#include "tests/support/tools.h"
#include "tools/icongen/icon_drawing.h"

namespace regiscan {
namespace {

const std::string kBuild = REGISCAN_BINARY_DIR;
constexpr std::string_view kCode = "49259162";

struct Png {
  int width = 0, height = 0;
  bool hasAlpha = false;
  std::vector<std::uint8_t> rgba;
  const std::uint8_t* at(int x, int y) const { return &rgba[(static_cast<std::size_t>(y) * width + x) * 4]; }
};

Png readIcon(const std::string& path) {
  Png png;
  png.rgba = readPngRgba(path, png.width, png.height, png.hasAlpha);
  return png;
}

struct IconFile {
  std::string path;  // from the build folder
  int size;
  bool tile;  // opaque all over, for a system that cuts its own outline
};

// Each file decodes at its size with an alpha channel; an icon's corners are transparent and its
// middle opaque, a tile opaque everywhere.
void checkFiles(const std::vector<IconFile>& files) {
  for (const IconFile& file : files) {
    SCOPED_TRACE(file.path);
    const Png png = readIcon(kBuild + "/" + file.path);
    EXPECT_EQ(png.width, file.size);
    EXPECT_EQ(png.height, file.size);
    EXPECT_TRUE(png.hasAlpha);
    const int last = file.size - 1, middle = file.size / 2;
    for (auto [x, y] : {std::pair{0, 0}, {last, 0}, {0, last}, {last, last}})
      EXPECT_EQ(png.at(x, y)[3], file.tile ? 0xFF : 0x00) << x << "," << y;
    EXPECT_EQ(png.at(middle, middle)[3], 0xFF);
  }
}

TEST(IconFiles, TheIconThemesDecodeAtTheirSizesWithAlpha) {
  std::vector<IconFile> files;
  for (int size : {16, 24, 32, 48, 64, 128, 256})
    files.push_back({"icons/regiscan-" + std::to_string(size) + ".png", size, false});
  checkFiles(files);
}

TEST(IconFiles, ThePagesDecodeAtTheirSizesWithAlpha) {
  REGISCAN_NEED(std::filesystem::exists(kBuild + "/web/index.html"), "the page was not built (emcc missing)");
  checkFiles({{"web/favicon-32.png", 32, false},
              {"web/apple-touch-icon.png", 180, true},
              {"web/icon-192.png", 192, false},
              {"web/icon-512.png", 512, false},
              {"web/icon-512-maskable.png", 512, true}});
}

// A row through the bars above the red line, at every size down to 16 pixels, is the label's white
// and the ink only, no grey of a shrunk picture: the outline's two sides and each bar one dark run
// (four bold bars below 48 pixels, eight from there up).
TEST(IconDrawing, TheBarsStaySharpAtEverySize) {
  for (int size : {16, 20, 24, 32, 40, 48, 64, 128, 256}) {
    SCOPED_TRACE(size);
    const icon::RgbaImage image = icon::drawIcon(size, kCode);
    const int y = static_cast<int>(size * 0.3);
    int runs = 0, grey = 0;
    bool dark = false;
    for (int x = 0; x < size; ++x) {
      const std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * size + x) * 4];
      const bool ink = p[3] == 0xFF && p[0] <= 0x30 && p[1] <= 0x30 && p[2] <= 0x30;
      const bool white = p[3] == 0xFF && p[0] >= 0xF0 && p[1] >= 0xF0 && p[2] >= 0xF0;
      grey += !ink && !white && p[3] != 0;
      runs += ink && !dark;
      dark = ink;
    }
    EXPECT_EQ(grey, 0);
    EXPECT_EQ(runs, 2 + (size < 48 ? 4 : 8));
  }
}

// On the page's tiles everything but the ground lies within the inner 80 % circle that every
// maskable icon's mask keeps.
TEST(IconDrawing, TheTilesKeepTheLabelInsideTheSafeZone) {
  for (int size : {180, 512}) {
    SCOPED_TRACE(size);
    const icon::RgbaImage tile = icon::drawTile(size, kCode);
    const std::uint8_t* ground = tile.rgba.data();
    int outside = 0, drawn = 0;
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        const std::uint8_t* p = &tile.rgba[(static_cast<std::size_t>(y) * size + x) * 4];
        if (std::equal(p, p + 4, ground)) continue;
        ++drawn;
        outside += std::hypot(x + 0.5 - size / 2.0, y + 0.5 - size / 2.0) > 0.4 * size;
      }
    }
    EXPECT_EQ(outside, 0);
    EXPECT_GT(drawn, size * size / 4);
  }
}

// The _NET_WM_ICON array is its images end to end, 16, 32, 48 and 128 pixels, each pixel
// 0xAARRGGBB of the desktop's icon of that size.
TEST(WindowIcon, DecodesAsTheDesktopsIconsOfItsSizes) {
  const std::uint32_t* data = window::kIconPixels;
  const std::size_t length = std::size(window::kIconPixels);
  std::vector<int> sizes;
  std::size_t at = 0;
  while (at + 2 <= length) {
    const int width = static_cast<int>(data[at]), height = static_cast<int>(data[at + 1]);
    ASSERT_EQ(width, height);
    ASSERT_LE(at + 2 + static_cast<std::size_t>(width) * height, length);
    sizes.push_back(width);
    const Png png = readIcon(kBuild + "/icons/regiscan-" + std::to_string(width) + ".png");
    ASSERT_EQ(png.width, width);
    int wrong = 0;
    for (int i = 0; i < width * height; ++i) {
      const std::uint32_t argb = data[at + 2 + static_cast<std::size_t>(i)];
      const std::uint8_t* p = &png.rgba[static_cast<std::size_t>(i) * 4];
      wrong +=
          argb != (std::uint32_t{p[3]} << 24 | std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2]);
    }
    EXPECT_EQ(wrong, 0) << width;
    at += 2 + static_cast<std::size_t>(width) * height;
  }
  EXPECT_EQ(at, length);
  EXPECT_EQ(sizes, (std::vector<int>{16, 32, 48, 128}));
}

}  // namespace
}  // namespace regiscan
