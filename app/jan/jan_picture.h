#pragma once
// Pictures of a JAN code for people and scanners: the bars between their light quiet zones, the
// guard bars reaching lower than the others and the digits underneath, as a raster image or as SVG.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace regiscan {

// One dark bar: its left edge and width in modules from the picture's left edge.
struct JanBar {
  int left = 0;
  int width = 0;
  bool guard = false;  // part of a start, centre or end guard, and so drawn longer
};

// One digit under the bars: its glyph's left edge in modules from the picture's left edge.
struct JanDigit {
  char digit = '0';
  int left = 0;
};

// Where everything of a drawn code sits, in modules, from the picture's top left corner.
struct JanLayout {
  int quietLeft = 0;   // light modules left of the start guard
  int quietRight = 0;  // light modules right of the end guard
  int width = 0;       // the whole picture
  int height = 0;
  int barTop = 0;       // the top edge of every bar
  int barBottom = 0;    // the bottom edge of the bars that are not guards
  int guardBottom = 0;  // the bottom edge of the guard bars
  int digitTop = 0;     // the top edge of every digit
  std::vector<JanBar> bars;
  std::vector<JanDigit> digits;
};

// The layout of a 13- or 8-digit code (digits only); an empty layout, width 0, for anything else.
JanLayout janLayout(std::string_view code);

// An RGB picture, 3 bytes a pixel, row by row from the top.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
};

// The code drawn in black on white, each module `pixelsPerModule` pixels square, the digits in a
// 5 x 7 dot font one module a dot.
RgbImage janRaster(std::string_view code, int pixelsPerModule);

// The code as an SVG document measured in modules, shown `pixelsPerModule` pixels a module; the
// digits are <text> in a monospace font.
std::string janSvg(std::string_view code, int pixelsPerModule);

}  // namespace regiscan
