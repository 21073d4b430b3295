#pragma once
// The digits 0 to 9 as 5 x 7 dot glyphs, drawn for the numbers under a picture of a JAN code.

#include <array>
#include <cstdint>

namespace regiscan {

inline constexpr int kGlyphWidth = 5;
inline constexpr int kGlyphHeight = 7;

// Rows of each digit from the top; bit 4 is the left-most dot.
inline constexpr std::array<std::array<std::uint8_t, kGlyphHeight>, 10> kDigitGlyphs = {{
    {0b01110, 0b10001, 0b10011, 0b10101, 0b11001, 0b10001, 0b01110},  // 0
    {0b00100, 0b01100, 0b00100, 0b00100, 0b00100, 0b00100, 0b01110},  // 1
    {0b01110, 0b10001, 0b00001, 0b00110, 0b01000, 0b10000, 0b11111},  // 2
    {0b11111, 0b00010, 0b00100, 0b00110, 0b00001, 0b10001, 0b01110},  // 3
    {0b00010, 0b00110, 0b01010, 0b10010, 0b11111, 0b00010, 0b00010},  // 4
    {0b11111, 0b10000, 0b11110, 0b00001, 0b00001, 0b10001, 0b01110},  // 5
    {0b00110, 0b01000, 0b10000, 0b11110, 0b10001, 0b10001, 0b01110},  // 6
    {0b11111, 0b00001, 0b00010, 0b00100, 0b01000, 0b01000, 0b01000},  // 7
    {0b01110, 0b10001, 0b10001, 0b01110, 0b10001, 0b10001, 0b01110},  // 8
    {0b01110, 0b10001, 0b10001, 0b01111, 0b00001, 0b00010, 0b01100},  // 9
}};

// Whether the dot at column x (0 to 4, from the left) and row y (0 to 6, from the top) of `digit` is inked.
constexpr bool glyphDot(int digit, int x, int y) {
  return ((kDigitGlyphs[static_cast<std::size_t>(digit)][static_cast<std::size_t>(y)] >>
           (kGlyphWidth - 1 - x)) &
          1) != 0;
}

}  // namespace regiscan
