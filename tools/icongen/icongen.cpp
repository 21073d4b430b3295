// Draws the program's icons at build time, from the bar-code pictures (janIcon, janIconSvg) of the
// catalogue's first 8-digit code whose check digit is right, the code whose picture is the nearest
// to a square:
//   regiscan_icongen desktop DIR    the desktop's icons: DIR/regiscan-48.png, DIR/regiscan-128.png
//                                   and DIR/regiscan.svg
//   regiscan_icongen windows OUT    the Windows screen saver's icon: a .ico file of 32-bit images
//                                   at 16, 32 and 48 pixels

#include <cstdint>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/jan/jan_picture.h"
#include "barcode/jantpl.h"
#include "output/output_file.h"
#include "output/png_writer.h"
#include "show/catalogue.h"

namespace regiscan {
namespace {

// The desktop icons' sizes in pixels, each a folder of the icon theme.
constexpr int kDesktopSizes[] = {48, 128};
// The sizes of the Windows icon's images.
constexpr int kWindowsSizes[] = {16, 32, 48};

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

void writeDesktop(const std::string& code, const std::string& folder) {
  for (int size : kDesktopSizes) {
    const RgbImage icon = janIcon(code, size);
    writePng(folder + "/regiscan-" + std::to_string(size) + ".png", icon.rgb, icon.width, icon.height);
  }
  const std::string svg = janIconSvg(code, kDesktopSizes[1]);
  writeWhole(folder + "/regiscan.svg", svg.data(), svg.size());
}

void put16(std::vector<std::uint8_t>& out, unsigned v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// One icon image: a 32-bit DIB, bottom line first and twice the height for the mask that follows
// it, the mask all clear (every pixel drawn, as the picture is opaque).
std::vector<std::uint8_t> iconImage(const RgbImage& icon) {
  std::vector<std::uint8_t> out;
  put32(out, 40);
  put32(out, static_cast<std::uint32_t>(icon.width));
  put32(out, static_cast<std::uint32_t>(icon.height * 2));
  put16(out, 1);
  put16(out, 32);
  for (int i = 0; i < 6; ++i) put32(out, 0);
  for (int row = icon.height - 1; row >= 0; --row) {
    for (int x = 0; x < icon.width; ++x) {
      const std::uint8_t* p = icon.rgb.data() + (static_cast<std::size_t>(row) * icon.width + x) * 3;
      out.insert(out.end(), {p[2], p[1], p[0], 0xFF});
    }
  }
  out.insert(out.end(), static_cast<std::size_t>((icon.width + 31) / 32 * 4 * icon.height), 0);
  return out;
}

void writeWindows(const std::string& code, const std::string& path) {
  std::vector<std::vector<std::uint8_t>> images;
  for (int size : kWindowsSizes) images.push_back(iconImage(janIcon(code, size)));
  std::vector<std::uint8_t> file;
  put16(file, 0);
  put16(file, 1);  // an icon
  put16(file, static_cast<unsigned>(images.size()));
  auto offset = static_cast<std::uint32_t>(6 + 16 * images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    const auto size = static_cast<std::uint8_t>(kWindowsSizes[i]);
    file.insert(file.end(), {size, size, 0, 0});
    put16(file, 1);
    put16(file, 32);
    put32(file, static_cast<std::uint32_t>(images[i].size()));
    put32(file, offset);
    offset += static_cast<std::uint32_t>(images[i].size());
  }
  for (const auto& image : images) file.insert(file.end(), image.begin(), image.end());
  writeWhole(path, file.data(), file.size());
}

}  // namespace
}  // namespace regiscan

int main(int argc, char** argv) {
  const std::string_view kind = argc == 3 ? argv[1] : "";
  if (kind != "desktop" && kind != "windows") {
    std::fprintf(stderr, "usage: regiscan_icongen desktop DIR\n       regiscan_icongen windows OUT.ico\n");
    return 2;
  }
  try {
    const std::string code = regiscan::iconCode();
    if (kind == "desktop")
      regiscan::writeDesktop(code, argv[2]);
    else
      regiscan::writeWindows(code, argv[2]);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "regiscan_icongen: %s\n", e.what());
    return 1;
  }
}
