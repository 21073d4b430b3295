#pragma once
// The monitor image as character cells: text where the text plane holds a character, and
// elsewhere the block element nearest to each 8 x 16-pixel cell of the page on view.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/terminal/charset.h"
#include "services/screen.h"

namespace regiscan::terminal {

// One terminal cell as it is to be painted. A character two columns wide is a lead cell holding
// its bytes and a trail cell holding none; both carry the same colours.
struct TermCell {
  std::array<char, 4> bytes{' ', 0, 0, 0};  // the character in the terminal's encoding
  std::uint8_t length = 1;                  // bytes used (none in a trail cell)
  std::uint8_t colour = kWhite;             // foreground colour index 0..15, on black
  bool reverse = false;                     // foreground and background swapped
  CellKind kind = CellKind::single;
  bool widthUncertain = false;  // terminals may disagree on the character's width
  bool known = true;            // false for a cell whose content on the terminal is not known
  bool operator==(const TermCell&) const = default;

  std::string_view text() const { return {bytes.data(), length}; }
  bool blank() const { return *this == TermCell{}; }
};

// The trail cell that follows `lead`, a character two columns wide.
inline TermCell trailOf(const TermCell& lead) {
  TermCell trail = lead;
  trail.bytes = {};
  trail.length = 0;
  trail.kind = CellKind::trail;
  return trail;
}

inline constexpr int kFrameCells = kTextColumns * kTextRows;
using CellFrame = std::array<TermCell, kFrameCells>;

inline TermCell& frameCell(CellFrame& f, int row, int column) {
  return f[(row - 1) * kTextColumns + (column - 1)];
}
inline const TermCell& frameCell(const CellFrame& f, int row, int column) {
  return f[(row - 1) * kTextColumns + (column - 1)];
}

// The lit pixels of one 8 x 16 cell: bit 8 * y + (7 - x), so each byte is a row, leftmost pixel high.
struct CellPixels {
  std::uint64_t upper = 0;  // rows 0 to 7
  std::uint64_t lower = 0;  // rows 8 to 15
  bool lit(int x, int y) const { return (((y < 8 ? upper : lower) >> ((y % 8) * 8 + (7 - x))) & 1U) != 0; }
  void light(int x, int y) { (y < 8 ? upper : lower) |= std::uint64_t{1} << ((y % 8) * 8 + (7 - x)); }
  bool operator==(const CellPixels&) const = default;
};

// A block element (or blank) that pictures a cell: in the foreground colour on black, or reversed.
struct BlockPicture {
  std::string_view glyph;
  bool reverse = false;
  int mismatches = 0;  // pixels the picture shows differently from the cell
};

// The block elements a picture may use: all where the terminal draws them to its cells' edges
// (kitty and VTE draw U+2580 to U+259F themselves); the half blocks of the Linux console's font;
// none where a font may draw them short of the cell (a seam in every row, bars of the wrong
// widths): pictures then need no glyph, blanks plain or reversed.
enum class Blocks { none, halves, all };

// The picture with the fewest mismatched pixels among `blocks` (with none: a blank, plain or
// reversed); on a tie the one lighting more pixels, so that the end of a thin bar is not lost,
// then the plain one, then the one listed first. A cell lit in full is a reversed blank, never
// the full block glyph.
BlockPicture nearestBlock(const CellPixels& pixels, Blocks blocks);

// The picture of a cell in a frame of vertical bars. Where the cell's lit rows are one run of equal
// rows from its top or bottom edge (bars running through it, or ending or beginning inside it):
// the picture its columns get when lit all the way down, so that a bar looks the same in every row
// and all bars end on one straight edge, or blank where the bars cover less than half the cell's
// height. Any other cell gets nearestBlock.
BlockPicture barBlock(const CellPixels& pixels, Blocks blocks);

// The pixels a block element lights (its cell's foreground), for a glyph nearestBlock can return.
CellPixels blockPixels(std::string_view glyph);

// A one- or two-byte Shift-JIS character as the terminal cell(s) it is painted as.
TermCell textCell(std::string_view sjis, Charset charset);

// The nearest picture in character cells of what the monitor shows: its text in `charset`, its
// graphics in `blocks`.
void pictureOfScreen(const Screen& screen, Charset charset, Blocks blocks, CellFrame& out);

}  // namespace regiscan::terminal
