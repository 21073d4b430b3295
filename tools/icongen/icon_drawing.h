#pragma once
// The program's icon: a white bar-code label with a dark outline on a transparent ground, a few
// bold bars across it and the scanner's red line through them, overhanging the label on both
// sides. Each size is laid out on its own pixel grid, so every edge falls on a pixel's edge; from
// 48 pixels up the first and last bars reach lower, as a code's guard bars do, and the red line
// glows; where there is room, the code's digits stand between them in the bar-code pictures' dot
// font.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace regiscan::icon {

// A colour, not premultiplied by its alpha.
struct Colour {
  std::uint8_t r = 0, g = 0, b = 0, a = 0xFF;
};

// One filled rectangle in pixels from the icon's top left corner, its corners rounded by `radius`.
struct Shape {
  double left = 0, top = 0, right = 0, bottom = 0;
  double radius = 0;
  Colour colour;
};

// An RGBA picture, 4 bytes a pixel, the colour not premultiplied, row by row from the top.
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

// The icon drawn `size` pixels a side, the shapes painted in order; `code` gives the digits shown
// where there is room for them (8 digits). Throws std::invalid_argument for a size below 16.
std::vector<Shape> iconShapes(int size, std::string_view code);

// The shapes painted over `ground` (transparent by default) on a `size` square, each pixel the
// share of it that each shape covers.
RgbaImage paint(const std::vector<Shape>& shapes, int size, Colour ground = {0, 0, 0, 0});

// The icon `size` pixels a side on its transparent ground.
RgbaImage drawIcon(int size, std::string_view code);

// The icon on an opaque square for a system that cuts its own outline from it (a maskable web
// icon, a home screen's tile): the label drawn inside the inner 80 % circle of the square.
RgbaImage drawTile(int size, std::string_view code);

// The same shapes as an SVG document `size` units and pixels a side.
std::string iconSvg(int size, std::string_view code);

}  // namespace regiscan::icon
