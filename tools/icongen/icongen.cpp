// Writes the Windows screen saver's icon: the code's picture as the desktop icons draw it
// (janIcon), at 16, 32 and 48 pixels, as a Windows .ico file of 32-bit images.
//   regiscan_icongen CODE OUT.ico

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/jan/jan_picture.h"

namespace {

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
std::vector<std::uint8_t> iconImage(const regiscan::RgbImage& icon) {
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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: regiscan_icongen CODE OUT.ico\n");
    return 2;
  }
  const int sizes[] = {16, 32, 48};
  std::vector<std::vector<std::uint8_t>> images;
  for (int size : sizes) {
    regiscan::RgbImage icon = regiscan::janIcon(argv[1], size);
    if (icon.width != size) {
      std::fprintf(stderr, "regiscan_icongen: %s is not a code\n", argv[1]);
      return 2;
    }
    images.push_back(iconImage(icon));
  }
  std::vector<std::uint8_t> file;
  put16(file, 0);
  put16(file, 1);  // an icon
  put16(file, static_cast<unsigned>(images.size()));
  auto offset = static_cast<std::uint32_t>(6 + 16 * images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    file.insert(file.end(), {static_cast<std::uint8_t>(sizes[i]), static_cast<std::uint8_t>(sizes[i]), 0, 0});
    put16(file, 1);
    put16(file, 32);
    put32(file, static_cast<std::uint32_t>(images[i].size()));
    put32(file, offset);
    offset += static_cast<std::uint32_t>(images[i].size());
  }
  for (const auto& image : images) file.insert(file.end(), image.begin(), image.end());
  std::FILE* out = std::fopen(argv[2], "wb");
  bool ok = out && std::fwrite(file.data(), 1, file.size(), out) == file.size();
  if (out) ok = std::fclose(out) == 0 && ok;
  if (!ok) {
    std::perror(argv[2]);
    return 1;
  }
  return 0;
}
