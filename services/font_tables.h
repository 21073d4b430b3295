#pragma once
// The compiled-in 16-dot font, generated at build time from the Shinonome bitmap fonts.

#include <array>
#include <cstdint>

namespace regiscan {

// The number of rows and of cells in a row of the JIS X 0208 code table.
inline constexpr int kJisRowCount = 94;

// 8 x 16 glyphs of the JIS X 0201 one-byte codes, indexed by the code, bit 7 the leftmost pixel.
extern const std::array<std::array<std::uint8_t, 16>, 256> kHalfWidthGlyphs;

// 16 x 16 glyphs of JIS X 0208, indexed by (row - 0x21) * 94 + (cell - 0x21), bit 15 the leftmost
// pixel; all zero where the font has no glyph.
extern const std::array<std::array<std::uint16_t, 16>, kJisRowCount * kJisRowCount> kFullWidthGlyphs;

}  // namespace regiscan
