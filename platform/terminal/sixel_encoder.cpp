#include "platform/terminal/sixel_encoder.h"

#include <array>
#include <stdexcept>

namespace regiscan::terminal {

namespace {

constexpr int kBandRows = 6;  // a sixel is one column of six pixels
constexpr int kMaxRegisters = 256;
constexpr char kSixelZero = '?';  // the sixel with no pixel set; 0x3F + its bits
constexpr int kRepeatFrom = 4;    // runs this long are shorter as a repeat introducer

// Colour intensities are given in percent: 0 to 100, rounded.
int percent(std::uint8_t v) { return (v * 100 + 127) / 255; }

void appendRun(std::string& out, char sixel, int count) {
  if (count >= kRepeatFrom) {
    out += '!';
    out += std::to_string(count);
    out += sixel;
  } else {
    out.append(static_cast<std::size_t>(count), sixel);
  }
}

}  // namespace

std::string encodeSixel(const std::vector<std::uint8_t>& rgb, int width, int height) {
  if (width <= 0 || height <= 0 || rgb.size() != static_cast<std::size_t>(width) * height * 3) {
    throw std::invalid_argument("sixel: the image is not width x height RGB pixels");
  }
  // Each pixel's colour register, registers numbered in the order their colours first appear.
  std::vector<std::uint32_t> colours;
  std::vector<std::uint8_t> index(static_cast<std::size_t>(width) * height);
  std::uint32_t lastColour = 0xFFFFFFFF;
  std::uint8_t lastIndex = 0;
  for (std::size_t i = 0; i < index.size(); ++i) {
    std::uint32_t c =
        (std::uint32_t{rgb[3 * i]} << 16) | (std::uint32_t{rgb[3 * i + 1]} << 8) | rgb[3 * i + 2];
    if (c != lastColour) {
      std::size_t k = 0;
      while (k < colours.size() && colours[k] != c) ++k;
      if (k == colours.size()) {
        if (colours.size() == kMaxRegisters) throw std::invalid_argument("sixel: more than 256 colours");
        colours.push_back(c);
      }
      lastColour = c;
      lastIndex = static_cast<std::uint8_t>(k);
    }
    index[i] = lastIndex;
  }

  // DCS P1=0 P2=1 (unset pixels keep what is there: every pixel is set anyway) q, then the raster
  // attributes: aspect 1:1 and the image size.
  std::string out = "\x1bP0;1;0q\"1;1;" + std::to_string(width) + ";" + std::to_string(height);
  for (std::size_t k = 0; k < colours.size(); ++k) {
    auto channel = [&](int shift) { return percent(static_cast<std::uint8_t>(colours[k] >> shift)); };
    out += "#" + std::to_string(k) + ";2;" + std::to_string(channel(16)) + ";" + std::to_string(channel(8)) +
           ";" + std::to_string(channel(0));
  }

  std::vector<char> line(static_cast<std::size_t>(width));
  for (int top = 0; top < height; top += kBandRows) {
    int rows = std::min(kBandRows, height - top);
    std::array<bool, kMaxRegisters> used{};
    for (int y = top; y < top + rows; ++y) {
      for (int x = 0; x < width; ++x) used[index[static_cast<std::size_t>(y) * width + x]] = true;
    }
    bool firstColour = true;
    for (std::size_t k = 0; k < colours.size(); ++k) {
      if (!used[k]) continue;
      for (int x = 0; x < width; ++x) {
        int bits = 0;
        for (int r = 0; r < rows; ++r) {
          if (index[static_cast<std::size_t>(top + r) * width + x] == k) bits |= 1 << r;
        }
        line[static_cast<std::size_t>(x)] = static_cast<char>(kSixelZero + bits);
      }
      int end = width;
      while (end > 0 && line[static_cast<std::size_t>(end - 1)] == kSixelZero) --end;
      if (!firstColour) out += '$';  // back to the band's first column for the next colour
      firstColour = false;
      out += '#';
      out += std::to_string(k);
      for (int x = 0; x < end;) {
        int run = 1;
        while (x + run < end && line[static_cast<std::size_t>(x + run)] == line[static_cast<std::size_t>(x)])
          ++run;
        appendRun(out, line[static_cast<std::size_t>(x)], run);
        x += run;
      }
    }
    if (top + kBandRows < height) out += '-';
  }
  out += "\x1b\\";
  return out;
}

}  // namespace regiscan::terminal
