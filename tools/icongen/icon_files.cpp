/*
 * Packs finished pictures into two forms: the bytes of an icon file, and the text of a C++ header
 * holding the pixels as numbers. Both are built in memory and returned, so writing them out is
 * left to the caller. For the icon file every picture is encoded first, because the directory
 * ahead of the data has to state each one's length and position.
 */
#include "tools/icongen/icon_files.h"

#include <cstdio>
#include <stdexcept>

namespace regiscan::icon {

namespace {

// Low byte first, whatever the build machine's own byte order; bits above the low 16 are dropped.
void put16(std::vector<std::uint8_t>& out, unsigned v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// One image of an icon below 256 pixels: a 32-bit bitmap, bottom line first and of twice the
// height for the 1-bit mask that follows it, the mask set where the picture is transparent.
std::vector<std::uint8_t> bitmapImage(const RgbaImage& image) {
  std::vector<std::uint8_t> out;
  // The header's own length, which the fields written here must add up to: 4 + 4 + 4 + 2 + 2 + 6 *
  // 4 = 40.
  put32(out, 40);
  put32(out, static_cast<std::uint32_t>(image.width));
  put32(out, static_cast<std::uint32_t>(image.height * 2));
  put16(out, 1);
  put16(out, 32);
  for (int i = 0; i < 6; ++i) put32(out, 0);
  for (int row = image.height - 1; row >= 0; --row) {
    for (int x = 0; x < image.width; ++x) {
      const std::uint8_t* p = image.rgba.data() + (static_cast<std::size_t>(row) * image.width + x) * 4;
      out.insert(out.end(), {p[2], p[1], p[0], p[3]});
    }
  }
  // Mask lines are padded to whole 32-bit units: a width of 48 gives 79 / 32 = 2 units, so 8 bytes
  // though 6 hold bits.
  const int maskStride = (image.width + 31) / 32 * 4;
  for (int row = image.height - 1; row >= 0; --row) {
    std::vector<std::uint8_t> line(static_cast<std::size_t>(maskStride), 0);
    for (int x = 0; x < image.width; ++x) {
      // Only alpha 0 sets a bit, the leftmost pixel in the highest one: x = 10 sets 0x20 in byte
      // 1.
      if (image.rgba[(static_cast<std::size_t>(row) * image.width + x) * 4 + 3] == 0)
        line[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
    out.insert(out.end(), line.begin(), line.end());
  }
  return out;
}

}  // namespace

std::vector<std::uint8_t> icoFile(const std::vector<RgbaImage>& images,
                                  const std::vector<std::uint8_t>& png256) {
  std::vector<std::vector<std::uint8_t>> stored;
  for (const RgbaImage& image : images) {
    if (image.width != image.height || image.width < 1 || image.width > 256)
      throw std::invalid_argument("an icon image is square and 1 to 256 pixels a side");
    // At 256 the picture's own pixels are not read; the PNG bytes are stored as passed in.
    stored.push_back(image.width == 256 ? png256 : bitmapImage(image));
  }
  std::vector<std::uint8_t> file;
  put16(file, 0);
  put16(file, 1);  // an icon
  put16(file, static_cast<unsigned>(stored.size()));
  // Data starts after the 6-byte header and a 16-byte entry per image: 54 for three images.
  auto offset = static_cast<std::uint32_t>(6 + 16 * stored.size());
  for (std::size_t i = 0; i < stored.size(); ++i) {
    const auto side = static_cast<std::uint8_t>(images[i].width);  // 256 is written 0
    file.insert(file.end(), {side, side, 0, 0});
    put16(file, 1);
    put16(file, 32);
    put32(file, static_cast<std::uint32_t>(stored[i].size()));
    put32(file, offset);
    offset += static_cast<std::uint32_t>(stored[i].size());
  }
  // Must keep the directory's order, since the offsets were summed in it.
  for (const auto& image : stored) file.insert(file.end(), image.begin(), image.end());
  return file;
}

std::string windowIconHeader(const std::vector<RgbaImage>& images, const std::string& name) {
  std::string out =
      "// Made by regiscan_icongen: the program's icon for a window's _NET_WM_ICON property, each image\n"
      "// its width, its height and its pixels row by row from the top, each 0xAARRGGBB. Xlib takes a\n"
      "// format-32 property as an array of long, each value widened to one.\n"
      "#pragma once\n\n#include <cstdint>\n\nnamespace regiscan::window {\n\ninline constexpr "
      "std::uint32_t " +
      name + "[] = {\n";
  char text[16];
  for (const RgbaImage& image : images) {
    out += std::to_string(image.width) + ", " + std::to_string(image.height) + ",\n";
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
      const std::uint8_t* p = &image.rgba[i];
      std::snprintf(text, sizeof text, "0x%02x%02x%02x%02x,", p[3], p[0], p[1], p[2]);
      out += text;
      // Breaks the line after a row's last pixel: at width 16, i = 60 gives 16 % 16 == 0.
      out += (i / 4 + 1) % static_cast<std::size_t>(image.width) == 0 ? '\n' : ' ';
    }
  }
  out += "};\n\n}  // namespace regiscan::window\n";
  return out;
}

}  // namespace regiscan::icon
