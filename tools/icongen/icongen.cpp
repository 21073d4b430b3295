// Draws the program's icon (tools/icongen/icon_drawing.h) at build time for every system that
// shows it; the digits at the larger sizes are the catalogue's first 8-digit code whose check
// digit is right.
//   regiscan_icongen desktop DIR    the icon theme's: DIR/regiscan-N.png for N = 16, 24, 32, 48,
//                                   64, 128 and 256, and DIR/regiscan.svg
//   regiscan_icongen windows OUT    the Windows screen saver's icon group: 16, 20, 24, 32, 40, 48,
//                                   64 and 256 pixels, the last stored as PNG
//   regiscan_icongen window OUT     a C++ header of the window's _NET_WM_ICON pixels: 16, 32, 48
//                                   and 128 pixels
//   regiscan_icongen web DIR        the page's: DIR/favicon.svg, DIR/favicon-32.png,
//                                   DIR/apple-touch-icon.png (180 pixels), DIR/icon-192.png,
//                                   DIR/icon-512.png and DIR/icon-512-maskable.png
//   regiscan_icongen sheet OUT      a contact sheet: every size on white, on mid-grey and on black,
//                                   and the web tiles

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "barcode/jantpl.h"
#include "output/output_file.h"
#include "output/png_writer.h"
#include "show/catalogue.h"
#include "tools/icongen/icon_drawing.h"
#include "tools/icongen/icon_files.h"

namespace regiscan {
namespace {

using icon::RgbaImage;

constexpr int kDesktopSizes[] = {16, 24, 32, 48, 64, 128, 256};
constexpr int kWindowsSizes[] = {16, 20, 24, 32, 40, 48, 64, 256};
constexpr int kWindowSizes[] = {16, 32, 48, 128};
// The size whose layout the desktop's scalable icon keeps, and the page's favicon's: the tab
// shows it at 16 pixels, twice that on a dense screen.
constexpr int kScalableLayout = 256;
constexpr int kFaviconLayout = 16;

// The catalogue's first 8-digit code whose check digit is right.
std::string iconCode() {
  Catalogue catalogue;
  loadCatalogue(catalogue);
  for (int i = 1; i <= catalogue.itemCount; ++i) {
    const std::string& code = catalogue.itemCodes[static_cast<std::size_t>(i)];
    if (code.size() == 8 && JANTPL::checkDigit(code) == code.substr(7)) return code;
  }
  throw std::runtime_error("the catalogue has no 8-digit code to draw");
}

void writeWhole(const std::string& path, const void* data, std::size_t size) {
  OutputFile file(path, OutputFile::Mode::whole);
  file.write(data, size);
  file.commit();
}

void writeText(const std::string& path, const std::string& text) {
  writeWhole(path, text.data(), text.size());
}

void writeImage(const std::string& path, const RgbaImage& image) {
  writePngRgba(path, image.rgba, image.width, image.height);
}

void writeDesktop(const std::string& code, const std::string& folder) {
  for (int size : kDesktopSizes) {
    writeImage(folder + "/regiscan-" + std::to_string(size) + ".png", icon::drawIcon(size, code));
  }
  writeText(folder + "/regiscan.svg", icon::iconSvg(kScalableLayout, code));
}

void writeWindows(const std::string& code, const std::string& path) {
  std::vector<RgbaImage> images;
  for (int size : kWindowsSizes) images.push_back(icon::drawIcon(size, code));
  const RgbaImage& largest = images.back();
  const auto file = icon::icoFile(images, encodePngRgba(largest.rgba, largest.width, largest.height));
  writeWhole(path, file.data(), file.size());
}

void writeWindow(const std::string& code, const std::string& path) {
  std::vector<RgbaImage> images;
  for (int size : kWindowSizes) images.push_back(icon::drawIcon(size, code));
  writeText(path, icon::windowIconHeader(images, "kIconPixels"));
}

void writeWeb(const std::string& code, const std::string& folder) {
  writeText(folder + "/favicon.svg", icon::iconSvg(kFaviconLayout, code));
  writeImage(folder + "/favicon-32.png", icon::drawIcon(32, code));
  writeImage(folder + "/apple-touch-icon.png", icon::drawTile(180, code));
  writeImage(folder + "/icon-192.png", icon::drawIcon(192, code));
  writeImage(folder + "/icon-512.png", icon::drawIcon(512, code));
  writeImage(folder + "/icon-512-maskable.png", icon::drawTile(512, code));
}

// `image` laid over the RGB sheet at (left, top).
void place(std::vector<std::uint8_t>& sheet, int sheetWidth, const RgbaImage& image, int left, int top) {
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
      std::uint8_t* q = &sheet[(static_cast<std::size_t>(top + y) * sheetWidth + left + x) * 3];
      for (int k = 0; k < 3; ++k)
        q[k] = static_cast<std::uint8_t>((p[k] * p[3] + q[k] * (255 - p[3]) + 127) / 255);
    }
  }
}

// `image` with each pixel a `factor` x `factor` square.
RgbaImage enlarged(const RgbaImage& image, int factor) {
  RgbaImage out;
  out.width = image.width * factor;
  out.height = image.height * factor;
  out.rgba.resize(static_cast<std::size_t>(out.width) * out.height * 4);
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      const std::uint8_t* p =
          &image.rgba[(static_cast<std::size_t>(y / factor) * image.width + x / factor) * 4];
      std::copy(p, p + 4, &out.rgba[(static_cast<std::size_t>(y) * out.width + x) * 4]);
    }
  }
  return out;
}

// Every size of the icon side by side on a white, a mid-grey and a black band, and below them the
// page's tiles (the maskable one as a round mask would cut it) on white, under the smaller tile the
// 16- and 24-pixel icons enlarged four times.
void writeSheet(const std::string& code, const std::string& path) {
  constexpr int kGap = 16;
  constexpr int kGrounds[] = {0xFF, 0x80, 0x00};
  constexpr int kTiles[] = {180, 512};
  int width = kGap;
  for (int size : kWindowsSizes) width += size + kGap;
  for (int size : {128}) width += size + kGap;
  const int band = 256 + 2 * kGap;
  const int height = 3 * band + 512 + 2 * kGap;
  std::vector<std::uint8_t> sheet(static_cast<std::size_t>(width) * height * 3, 0xFF);
  for (int g = 0; g < 3; ++g) {
    std::fill(sheet.begin() + static_cast<std::ptrdiff_t>(g) * band * width * 3,
              sheet.begin() + static_cast<std::ptrdiff_t>(g + 1) * band * width * 3,
              static_cast<std::uint8_t>(kGrounds[g]));
    int left = kGap;
    for (int size : {16, 20, 24, 32, 40, 48, 64, 128, 256}) {
      place(sheet, width, icon::drawIcon(size, code), left, g * band + kGap + (256 - size) / 2);
      left += size + kGap;
    }
  }
  int left = kGap;
  for (int size : kTiles) {
    RgbaImage tile = icon::drawTile(size, code);
    if (size == 512) {
      // The round mask a launcher may cut: everything outside the inner 80 % circle left out.
      const double r = size * 0.4, c = size / 2.0;
      for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
          const double dx = x + 0.5 - c, dy = y + 0.5 - c;
          if (dx * dx + dy * dy > r * r) tile.rgba[(static_cast<std::size_t>(y) * size + x) * 4 + 3] = 0;
        }
      }
    }
    place(sheet, width, tile, left, 3 * band + kGap);
    left += size + kGap;
  }
  left = kGap;
  for (int size : {16, 24}) {
    place(sheet, width, enlarged(icon::drawIcon(size, code), 4), left, 3 * band + 2 * kGap + kTiles[0]);
    left += 4 * size + kGap;
  }
  writePng(path, sheet, width, height);
}

}  // namespace
}  // namespace regiscan

int main(int argc, char** argv) {
  const std::string_view kind = argc == 3 ? argv[1] : "";
  using Writer = void (*)(const std::string&, const std::string&);
  Writer writer = kind == "desktop"   ? regiscan::writeDesktop
                  : kind == "windows" ? regiscan::writeWindows
                  : kind == "window"  ? regiscan::writeWindow
                  : kind == "web"     ? regiscan::writeWeb
                  : kind == "sheet"   ? regiscan::writeSheet
                                      : nullptr;
  if (writer == nullptr) {
    std::fprintf(
        stderr,
        "usage: regiscan_icongen desktop DIR | windows OUT.ico | window OUT.h | web DIR | sheet OUT.png\n");
    return 2;
  }
  try {
    writer(regiscan::iconCode(), argv[2]);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "regiscan_icongen: %s\n", e.what());
    return 1;
  }
}
