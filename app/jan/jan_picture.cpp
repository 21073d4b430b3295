#include "app/jan/jan_picture.h"

#include <algorithm>
#include <cstddef>

#include "app/jan/digit_font.h"
#include "barcode/jantpl.h"

namespace regiscan {

namespace {

// Light modules a scanner needs left and right of a 13-digit code, and on both sides of an 8-digit one.
constexpr int kQuietLeft13 = 11;
constexpr int kQuietRight13 = 7;
constexpr int kQuiet8 = 7;

// Ordinary bar height at the nominal size, 22.85 mm (13 digits) and 18.23 mm (8 digits) in 0.33 mm modules.
constexpr int kBarHeight13 = 69;
constexpr int kBarHeight8 = 55;

// How far the guard bars reach below the others.
constexpr int kGuardExtension = 5;

// The light band between the ordinary bars and the tops of the digits.
constexpr int kDigitGap = 1;

// Light modules above the bars and below the digits, so that the picture does not end at ink.
constexpr int kMargin = 2;

// Each data digit takes 7 modules of bars; its glyph sits in the middle of them.
constexpr int kGlyphInset = (static_cast<int>(JANTPL::kDigitModules) - kGlyphWidth) / 2;

void fill(RgbImage& image, int x, int y, int width, int height) {
  for (int row = y; row < y + height; ++row) {
    auto* first = image.rgb.data() + (static_cast<std::size_t>(row) * image.width + x) * 3;
    std::fill(first, first + static_cast<std::size_t>(width) * 3, std::uint8_t{0});
  }
}

void appendNumber(std::string& out, int value) { out += std::to_string(value); }

// Half modules in SVG coordinates: a glyph's centre lies halfway along its 5-module width.
void appendHalves(std::string& out, int halves) {
  out += std::to_string(halves / 2);
  if (halves % 2 != 0) out += ".5";
}

}  // namespace

JanLayout janLayout(std::string_view code) {
  JanLayout layout;
  const std::string modules = JANTPL::modulePattern(code);
  if (modules.empty() ||
      !std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return layout;
  }
  const bool long13 = code.size() == 13;
  const int halfDigits = long13 ? 6 : 4;
  const int edge = static_cast<int>(JANTPL::kEdgeGuard.size());
  const int centreStart = edge + halfDigits * static_cast<int>(JANTPL::kDigitModules);
  const int rightStart = centreStart + static_cast<int>(JANTPL::kCentreGuard.size());
  const int endStart = rightStart + halfDigits * static_cast<int>(JANTPL::kDigitModules);

  layout.quietLeft = long13 ? kQuietLeft13 : kQuiet8;
  layout.quietRight = long13 ? kQuietRight13 : kQuiet8;
  layout.width = layout.quietLeft + static_cast<int>(modules.size()) + layout.quietRight;
  layout.barTop = kMargin;
  layout.barBottom = layout.barTop + (long13 ? kBarHeight13 : kBarHeight8);
  layout.guardBottom = layout.barBottom + kGuardExtension;
  layout.digitTop = layout.barBottom + kDigitGap;
  layout.height = std::max(layout.guardBottom, layout.digitTop + kGlyphHeight) + kMargin;

  auto isGuard = [&](int m) { return m < edge || (m >= centreStart && m < rightStart) || m >= endStart; };
  for (int m = 0; m < static_cast<int>(modules.size()); ++m) {
    if (modules[static_cast<std::size_t>(m)] != '1') continue;
    const int x = layout.quietLeft + m;
    const bool guard = isGuard(m);
    if (!layout.bars.empty() && layout.bars.back().left + layout.bars.back().width == x &&
        layout.bars.back().guard == guard) {
      ++layout.bars.back().width;
    } else {
      layout.bars.push_back({x, 1, guard});
    }
  }

  std::size_t next = 0;
  if (long13) {
    // The leading digit has no bars of its own; it stands in the quiet zone, left of the start guard.
    layout.digits.push_back({code[next++], layout.quietLeft - static_cast<int>(JANTPL::kDigitModules)});
  }
  for (int half : {edge, rightStart}) {
    for (int i = 0; i < halfDigits; ++i) {
      layout.digits.push_back({code[next++], layout.quietLeft + half +
                                                 i * static_cast<int>(JANTPL::kDigitModules) + kGlyphInset});
    }
  }
  return layout;
}

RgbImage janRaster(std::string_view code, int pixelsPerModule) {
  const JanLayout layout = janLayout(code);
  const int s = pixelsPerModule;
  RgbImage image;
  if (layout.width == 0 || s < 1) return image;
  image.width = layout.width * s;
  image.height = layout.height * s;
  image.rgb.assign(static_cast<std::size_t>(image.width) * image.height * 3, 0xFF);
  for (const JanBar& bar : layout.bars) {
    const int bottom = bar.guard ? layout.guardBottom : layout.barBottom;
    fill(image, bar.left * s, layout.barTop * s, bar.width * s, (bottom - layout.barTop) * s);
  }
  for (const JanDigit& digit : layout.digits) {
    for (int y = 0; y < kGlyphHeight; ++y) {
      for (int x = 0; x < kGlyphWidth; ++x) {
        if (glyphDot(digit.digit - '0', x, y))
          fill(image, (digit.left + x) * s, (layout.digitTop + y) * s, s, s);
      }
    }
  }
  return image;
}

namespace {

// The SVG document of `layout`, its picture `top` modules down a view of `viewWidth` x `viewHeight`
// modules shown `pixelWidth` x `pixelHeight` pixels.
std::string svgDocument(const JanLayout& layout, std::string_view code, int top, int viewWidth,
                        int viewHeight, int pixelWidth, int pixelHeight) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"";
  appendNumber(out, pixelWidth);
  out += "\" height=\"";
  appendNumber(out, pixelHeight);
  out += "\" viewBox=\"0 0 ";
  appendNumber(out, viewWidth);
  out += ' ';
  appendNumber(out, viewHeight);
  out += "\" shape-rendering=\"crispEdges\">\n<title>JAN ";
  out += code;
  out += "</title>\n<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n<g fill=\"#000\">\n";
  for (const JanBar& bar : layout.bars) {
    out += "<rect x=\"";
    appendNumber(out, bar.left);
    out += "\" y=\"";
    appendNumber(out, top + layout.barTop);
    out += "\" width=\"";
    appendNumber(out, bar.width);
    out += "\" height=\"";
    appendNumber(out, (bar.guard ? layout.guardBottom : layout.barBottom) - layout.barTop);
    out += "\"/>\n";
  }
  // A monospace digit is about 0.73 em high: 9.5 units make it as tall as the 7-module glyphs.
  out += "</g>\n<g font-family=\"monospace\" font-size=\"9.5\" text-anchor=\"middle\" fill=\"#000\">\n";
  for (const JanDigit& digit : layout.digits) {
    out += "<text x=\"";
    appendHalves(out, 2 * digit.left + kGlyphWidth);
    out += "\" y=\"";
    appendNumber(out, top + layout.digitTop + kGlyphHeight);
    out += "\">";
    out += digit.digit;
    out += "</text>\n";
  }
  out += "</g>\n</svg>\n";
  return out;
}

}  // namespace

std::string janSvg(std::string_view code, int pixelsPerModule) {
  const JanLayout layout = janLayout(code);
  if (layout.width == 0 || pixelsPerModule < 1) return {};
  return svgDocument(layout, code, 0, layout.width, layout.height, layout.width * pixelsPerModule,
                     layout.height * pixelsPerModule);
}

}  // namespace regiscan
