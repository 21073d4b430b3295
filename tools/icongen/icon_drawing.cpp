#include "tools/icongen/icon_drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "app/jan/digit_font.h"

namespace regiscan::icon {

namespace {

constexpr Colour kOutline{0x1A, 0x20, 0x28};
constexpr Colour kLabel{0xFF, 0xFF, 0xFF};
constexpr Colour kInk{0x10, 0x12, 0x16};
constexpr Colour kBeam{0xE8, 0x1C, 0x24};
constexpr Colour kGlow{0xFF, 0x30, 0x30, 0x48};
// The tile's ground: the dark slate of a checkout's screen surround.
constexpr Colour kTileGround{0x22, 0x2B, 0x36};

// The bars in modules from the left, '1' dark, the first and the last the guards: below the
// detail sizes four bold ones, thin, wide, wider and thin; from them up more, of every width.
constexpr std::string_view kBoldBars = "1011011101";
constexpr std::string_view kDetailBars = "10110100111010110011101";
// The smallest size that shows more bars, the guard bars reaching lower and the red line's glow.
constexpr int kDetailSize = 48;
// The digits' dots across: eight 5-dot glyphs a dot apart, two dots between the halves.
constexpr int kDigitsDots = 8 * kGlyphWidth + 7 + 1;

int rounded(double v) { return static_cast<int>(std::lround(v)); }

// Whether the point (x, y) is inside `shape`, its rounded corners cut off.
bool inside(const Shape& shape, double x, double y) {
  if (x < shape.left || x >= shape.right || y < shape.top || y >= shape.bottom) return false;
  const double r = shape.radius;
  const double cx = std::clamp(x, shape.left + r, shape.right - r);
  const double cy = std::clamp(y, shape.top + r, shape.bottom - r);
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

// The share of the pixel (x, y) that `shape` covers: exact for the straight edges, sampled 16 x 16
// where a rounded corner passes through the pixel.
double coverage(const Shape& shape, int x, int y) {
  const double w = std::min(shape.right, x + 1.0) - std::max(shape.left, double(x));
  const double h = std::min(shape.bottom, y + 1.0) - std::max(shape.top, double(y));
  if (w <= 0 || h <= 0) return 0;
  const double r = shape.radius;
  const bool nearCornerX = x < shape.left + r || x + 1 > shape.right - r;
  const bool nearCornerY = y < shape.top + r || y + 1 > shape.bottom - r;
  if (r <= 0 || !nearCornerX || !nearCornerY) return w * h;
  constexpr int kSamples = 16;
  int in = 0;
  for (int sy = 0; sy < kSamples; ++sy) {
    for (int sx = 0; sx < kSamples; ++sx) {
      in += inside(shape, x + (sx + 0.5) / kSamples, y + (sy + 0.5) / kSamples);
    }
  }
  return double(in) / (kSamples * kSamples);
}

void add(std::vector<Shape>& shapes, double left, double top, double right, double bottom, Colour colour,
         double radius = 0) {
  shapes.push_back({left, top, right, bottom, radius, colour});
}

// The code's digits, `dot` pixels a dot, their top left corner at (left, top); each row's run of
// dots one shape.
void addDigits(std::vector<Shape>& shapes, std::string_view code, int left, int top, int dot) {
  for (std::size_t i = 0; i < code.size(); ++i) {
    const int digit = code[i] - '0';
    if (digit < 0 || digit > 9)
      throw std::invalid_argument("the icon's code has a character that is no digit");
    const int glyphLeft =
        left + dot * (static_cast<int>(i) * (kGlyphWidth + 1) + (i >= code.size() / 2 ? 1 : 0));
    for (int y = 0; y < kGlyphHeight; ++y) {
      for (int x = 0; x < kGlyphWidth;) {
        if (!glyphDot(digit, x, y)) {
          ++x;
          continue;
        }
        int end = x;
        while (end < kGlyphWidth && glyphDot(digit, end, y)) ++end;
        add(shapes, glyphLeft + x * dot, top + y * dot, glyphLeft + end * dot, top + (y + 1) * dot, kInk);
        x = end;
      }
    }
  }
}

void hex(std::string& out, Colour c) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
  out += text;
}

std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

}  // namespace

std::vector<Shape> iconShapes(int size, std::string_view code) {
  if (size < 16) throw std::invalid_argument("an icon is at least 16 pixels a side");
  const double s = size;
  const int outline = std::max(1, rounded(s / 28));
  const int overhang = std::max(1, rounded(s / 16));
  const int left = overhang, right = size - overhang;
  const int top = rounded(s * 0.14), bottom = size - top;
  const double radius = std::max(1, rounded(s / 14));
  std::vector<Shape> shapes;
  add(shapes, left, top, right, bottom, kOutline, radius);
  add(shapes, left + outline, top + outline, right - outline, bottom - outline, kLabel,
      std::max(0.0, radius - outline));

  // The bars fill the label between its white margins, each edge on the pixel nearest to it.
  const int margin = outline + std::max(1, rounded(s / 24));
  const int room = right - left - 2 * margin;
  const bool detail = size >= kDetailSize;
  const std::string_view bars = detail ? kDetailBars : kBoldBars;
  const int modules = static_cast<int>(bars.size());
  const int barsLeft = left + margin;
  auto edge = [&](int m) { return barsLeft + rounded(double(room) * m / modules); };
  const int barsTop = top + margin;
  const int guardBottom = bottom - margin;

  // Between the guard bars, below the others, the digits where they fit at a whole number of
  // pixels a dot; at the detail sizes without them the guards still reach lower.
  const int firstEnd = static_cast<int>(bars.find('0'));
  const int lastStart = static_cast<int>(bars.rfind('0')) + 1;
  const int between = edge(lastStart) - edge(firstEnd);
  const int dot = detail && code.size() == 8 ? (between - 2 * room / modules / 3) / kDigitsDots : 0;
  int barBottom = guardBottom;
  if (dot > 0) {
    barBottom = guardBottom - dot * (kGlyphHeight + 2);
  } else if (detail) {
    barBottom = guardBottom - std::max(2, rounded(s / 16));
  }
  for (int m = 0; m < modules;) {
    if (bars[static_cast<std::size_t>(m)] != '1') {
      ++m;
      continue;
    }
    int end = m;
    while (end < modules && bars[static_cast<std::size_t>(end)] == '1') ++end;
    const bool guard = m == 0 || end == modules;
    add(shapes, edge(m), barsTop, edge(end), guard ? guardBottom : barBottom, kInk);
    m = end;
  }
  if (dot > 0) {
    const int digitsLeft = edge(firstEnd) + (between - dot * kDigitsDots) / 2;
    addDigits(shapes, code, digitsLeft, guardBottom - dot * kGlyphHeight, dot);
  }

  // The scanner's red line across the middle of the bars, from edge to edge of the icon.
  const int beam = std::max(1, rounded(s / 18));
  const int beamTop = (barsTop + barBottom - beam) / 2;
  if (detail) add(shapes, 0, beamTop - beam, size, beamTop + 2 * beam, kGlow, 1.5 * beam);
  add(shapes, 0, beamTop, size, beamTop + beam, kBeam, detail ? beam / 2.0 : 0);
  return shapes;
}

RgbaImage paint(const std::vector<Shape>& shapes, int size, Colour ground) {
  // Premultiplied colour and alpha, 0 to 1, painted shape over shape.
  std::vector<double> canvas(static_cast<std::size_t>(size) * size * 4);
  const double groundAlpha = ground.a / 255.0;
  for (std::size_t i = 0; i < canvas.size(); i += 4) {
    canvas[i] = ground.r / 255.0 * groundAlpha;
    canvas[i + 1] = ground.g / 255.0 * groundAlpha;
    canvas[i + 2] = ground.b / 255.0 * groundAlpha;
    canvas[i + 3] = groundAlpha;
  }
  for (const Shape& shape : shapes) {
    const int x0 = std::max(0, static_cast<int>(std::floor(shape.left)));
    const int x1 = std::min(size, static_cast<int>(std::ceil(shape.right)));
    const int y0 = std::max(0, static_cast<int>(std::floor(shape.top)));
    const int y1 = std::min(size, static_cast<int>(std::ceil(shape.bottom)));
    const double colour[3] = {shape.colour.r / 255.0, shape.colour.g / 255.0, shape.colour.b / 255.0};
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        const double a = coverage(shape, x, y) * shape.colour.a / 255.0;
        double* p = &canvas[(static_cast<std::size_t>(y) * size + x) * 4];
        for (int k = 0; k < 3; ++k) p[k] = colour[k] * a + p[k] * (1 - a);
        p[3] = a + p[3] * (1 - a);
      }
    }
  }
  RgbaImage image;
  image.width = image.height = size;
  image.rgba.resize(canvas.size());
  for (std::size_t i = 0; i < canvas.size(); i += 4) {
    const double a = canvas[i + 3];
    for (int k = 0; k < 3; ++k) {
      image.rgba[i + k] =
          a > 0 ? static_cast<std::uint8_t>(std::lround(std::clamp(canvas[i + k] / a, 0.0, 1.0) * 255)) : 0;
    }
    image.rgba[i + 3] = static_cast<std::uint8_t>(std::lround(std::clamp(a, 0.0, 1.0) * 255));
  }
  return image;
}

RgbaImage drawIcon(int size, std::string_view code) {
  return paint(iconShapes(size, code), size, {0, 0, 0, 0});
}

RgbaImage drawTile(int size, std::string_view code) {
  // The label and its red line span the icon's width and 72 % of its height: drawn 64 % of the
  // tile's side, their corners lie 0.4 of the side from its centre, on the safe circle's edge.
  const int inner = size * 16 / 25;
  const int offset = (size - inner) / 2;
  std::vector<Shape> shapes = iconShapes(inner, code);
  for (Shape& shape : shapes) {
    shape.left += offset;
    shape.right += offset;
    shape.top += offset;
    shape.bottom += offset;
  }
  return paint(shapes, size, kTileGround);
}

std::string iconSvg(int size, std::string_view code) {
  const std::string side = std::to_string(size);
  std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + side + "\" height=\"" + side +
                    "\" viewBox=\"0 0 " + side + " " + side + "\">\n";
  for (const Shape& shape : iconShapes(size, code)) {
    out += "<rect x=\"" + number(shape.left) + "\" y=\"" + number(shape.top) + "\" width=\"" +
           number(shape.right - shape.left) + "\" height=\"" + number(shape.bottom - shape.top) + "\"";
    if (shape.radius > 0) out += " rx=\"" + number(shape.radius) + "\"";
    out += " fill=\"";
    hex(out, shape.colour);
    out += "\"";
    if (shape.colour.a != 0xFF) out += " fill-opacity=\"" + number(shape.colour.a / 255.0) + "\"";
    out += "/>\n";
  }
  out += "</svg>\n";
  return out;
}

}  // namespace regiscan::icon
