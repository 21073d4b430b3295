// Writes the screen saver's icon: the first modules of a JAN code's bars, black on a white label,
// one pixel a module, at 16, 32 and 48 pixels, as a Windows .ico file.
//   regiscan_icongen OUT.ico

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "barcode/jantpl.h"

namespace {

// The code on the icon's label: the first item of the catalogue.
constexpr const char* kCode = "4901002004392";

// The code's 95 modules, '1' for a bar.
std::string modules(const std::string& code) {
  std::string parity(JANTPL::parityRows[static_cast<std::size_t>(code[0] - '0')]);
  std::string out(JANTPL::kEdgeGuard);
  for (std::size_t i = 1; i <= 6; ++i)
    out += JANTPL::digitPatterns[static_cast<std::size_t>(code[i] - '0') + (parity[i - 1] == '1' ? 10 : 0)];
  out += JANTPL::kCentreGuard;
  for (std::size_t i = 7; i <= 12; ++i)
    out += JANTPL::digitPatterns[static_cast<std::size_t>(code[i] - '0') + 20];
  out += JANTPL::kEdgeGuard;
  return out;
}

void put16(std::vector<std::uint8_t>& out, unsigned v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// One icon image of `size` x `size`: a 32-bit DIB (bottom line first, twice the height for the
// mask) and its all-opaque mask.
std::vector<std::uint8_t> image(int size, const std::string& bars) {
  const int margin = size / 8;
  const int barTop = margin + size / 8, barBottom = size - margin - size / 8;
  std::vector<std::uint8_t> out;
  put32(out, 40);
  put32(out, static_cast<std::uint32_t>(size));
  put32(out, static_cast<std::uint32_t>(size * 2));
  put16(out, 1);
  put16(out, 32);
  for (int i = 0; i < 6; ++i) put32(out, 0);
  for (int row = size - 1; row >= 0; --row) {
    for (int x = 0; x < size; ++x) {
      bool label = x >= margin / 2 && x < size - margin / 2 && row >= margin && row < size - margin;
      int module = x - margin;
      bool bar = label && row >= barTop && row < barBottom && module >= 0 && x < size - margin &&
                 static_cast<std::size_t>(module) < bars.size() &&
                 bars[static_cast<std::size_t>(module)] == '1';
      std::uint8_t v = bar ? 0x00 : 0xFF;
      out.push_back(v);
      out.push_back(v);
      out.push_back(v);
      out.push_back(label ? 0xFF : 0x00);  // outside the label the icon is clear
    }
  }
  // The mask's lines are padded to 32 bits; every pixel is drawn from the colour image's alpha.
  out.insert(out.end(), static_cast<std::size_t>((size + 31) / 32 * 4 * size), 0);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: regiscan_icongen OUT.ico\n");
    return 2;
  }
  const std::string bars = modules(kCode);
  const int sizes[] = {16, 32, 48};
  std::vector<std::vector<std::uint8_t>> images;
  for (int size : sizes) images.push_back(image(size, bars));
  std::vector<std::uint8_t> file;
  put16(file, 0);
  put16(file, 1);  // an icon
  put16(file, static_cast<unsigned>(images.size()));
  std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    file.push_back(static_cast<std::uint8_t>(sizes[i]));
    file.push_back(static_cast<std::uint8_t>(sizes[i]));
    file.push_back(0);  // no palette
    file.push_back(0);
    put16(file, 1);
    put16(file, 32);
    put32(file, static_cast<std::uint32_t>(images[i].size()));
    put32(file, offset);
    offset += static_cast<std::uint32_t>(images[i].size());
  }
  for (const auto& img : images) file.insert(file.end(), img.begin(), img.end());
  std::FILE* out = std::fopen(argv[1], "wb");
  if (!out) {
    std::perror(argv[1]);
    return 1;
  }
  bool ok = std::fwrite(file.data(), 1, file.size(), out) == file.size();
  ok = std::fclose(out) == 0 && ok;
  if (!ok) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
