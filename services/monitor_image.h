#pragma once
// What the monitor shows: the page on view (black while the graphics display is off) with the
// glyphs of the text plane in white in front of it, as 640 x 400 RGB.

#include <array>
#include <cstdint>
#include <vector>

namespace regiscan {

class Screen;

inline constexpr int kMonitorBytes = 640 * 400 * 3;

// 640 x 400 pixels, 3 bytes each (red, green, blue), row by row from the top.
using MonitorImage = std::vector<std::uint8_t>;

// Composes the monitor image into `out` (resized to kMonitorBytes); the cursor, when visible, is
// drawn only when `cursorLit` (the blink phase).
void composeMonitorImage(const Screen& screen, bool cursorLit, MonitorImage& out);

// The 16 rows of the 8 x 16 glyph of a one-byte code, bit 7 the leftmost pixel.
const std::array<std::uint8_t, 16>& halfWidthGlyph(std::uint8_t code);

// The 16 rows of the 16 x 16 glyph of a two-byte Shift-JIS character, bit 15 the leftmost pixel;
// a blank glyph where the font has none.
const std::array<std::uint16_t, 16>& fullWidthGlyph(std::uint8_t lead, std::uint8_t trail);

}  // namespace regiscan
