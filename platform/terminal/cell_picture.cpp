#include "platform/terminal/cell_picture.h"

#include <cstring>

#include "services/code_page_932.h"

namespace regiscan::terminal {

namespace {

// A block element: its glyph and the pixels it lights, either the box of columns x0..x1-1 and
// rows y0..y1-1 or, when `quadrants` is set, the quarters of the cell (bit 0 upper left, 1 upper
// right, 2 lower left, 3 lower right). Eighths of a cell are 1 column or 2 rows.
struct BlockShape {
  std::string_view glyph;
  int x0, x1, y0, y1;
  unsigned quadrants;
};

// The block elements used for pictures, blank first, then the halves; the order settles ties. A cell lit in
// full is the blank reversed, never the full block: every terminal fills a cell's background edge to edge,
// where many fonts draw the full block short of the cell's edges and leave a dark seam between rows.
constexpr std::array<BlockShape, 30> kBlockShapes = {{
    {" ", 0, 0, 0, 0, 0},           {"\u2580", 0, 8, 0, 8, 0},
    {"\u2584", 0, 8, 8, 16, 0},                                  // upper and lower half
    {"\u258C", 0, 4, 0, 16, 0},     {"\u2590", 4, 8, 0, 16, 0},  // left and right half
    {"\u258F", 0, 1, 0, 16, 0},     {"\u258E", 0, 2, 0, 16, 0},  // left one eighth to seven eighths
    {"\u258D", 0, 3, 0, 16, 0},     {"\u258B", 0, 5, 0, 16, 0},
    {"\u258A", 0, 6, 0, 16, 0},     {"\u2589", 0, 7, 0, 16, 0},
    {"\u2581", 0, 8, 14, 16, 0},  // lower one eighth to seven eighths
    {"\u2582", 0, 8, 12, 16, 0},    {"\u2583", 0, 8, 10, 16, 0},
    {"\u2585", 0, 8, 6, 16, 0},     {"\u2586", 0, 8, 4, 16, 0},
    {"\u2587", 0, 8, 2, 16, 0},     {"\u2594", 0, 8, 0, 2, 0},  // upper one eighth
    {"\u2595", 7, 8, 0, 16, 0},                                 // right one eighth
    {"\u2598", 0, 0, 0, 0, 0b0001}, {"\u259D", 0, 0, 0, 0, 0b0010},
    {"\u2596", 0, 0, 0, 0, 0b0100}, {"\u2597", 0, 0, 0, 0, 0b1000},
    {"\u259A", 0, 0, 0, 0, 0b1001}, {"\u259E", 0, 0, 0, 0, 0b0110},
    {"\u259B", 0, 0, 0, 0, 0b0111}, {"\u259C", 0, 0, 0, 0, 0b1011},
    {"\u2599", 0, 0, 0, 0, 0b1101}, {"\u259F", 0, 0, 0, 0, 0b1110},
}};
// The shapes of each set of Blocks: the blank (reversed, it is a full block), with the halves, all.
constexpr std::array<std::size_t, 3> kShapesOf = {1, 5, kBlockShapes.size()};

constexpr CellPixels shapePixels(const BlockShape& s) {
  CellPixels p;
  for (int y = 0; y < kCellHeight; ++y) {
    for (int x = 0; x < kCellWidth; ++x) {
      bool on = s.quadrants != 0 ? ((s.quadrants >> ((y >= 8 ? 2 : 0) + (x >= 4 ? 1 : 0))) & 1U) != 0
                                 : x >= s.x0 && x < s.x1 && y >= s.y0 && y < s.y1;
      if (on) (y < 8 ? p.upper : p.lower) |= std::uint64_t{1} << ((y % 8) * 8 + (7 - x));
    }
  }
  return p;
}

constexpr auto kShapePixels = [] {
  std::array<CellPixels, kBlockShapes.size()> all{};
  for (std::size_t i = 0; i < kBlockShapes.size(); ++i) all[i] = shapePixels(kBlockShapes[i]);
  return all;
}();

// The pixels rows first..last of a cell light when each lights `pattern` (its leftmost pixel high).
CellPixels rowsOf(std::uint8_t pattern, int first, int last) {
  CellPixels p;
  for (int y = first; y <= last; ++y) (y < 8 ? p.upper : p.lower) |= std::uint64_t{pattern} << ((y % 8) * 8);
  return p;
}

// The pixels a picture shows: its block element's, or the others when it is reversed.
CellPixels shownBy(const BlockPicture& picture) {
  CellPixels p = blockPixels(picture.glyph);
  return picture.reverse ? CellPixels{~p.upper, ~p.lower} : p;
}

// The lit bits of a word by adding neighbouring counts: std::popcount is a library call where the
// target has no instruction for it, and the picture counts bits for every cell that changes.
constexpr int bitCount(std::uint64_t x) {
  x -= (x >> 1) & 0x5555555555555555u;
  x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return static_cast<int>((x * 0x0101010101010101u) >> 56);
}
static_assert(bitCount(0) == 0 && bitCount(~std::uint64_t{0}) == 64 && bitCount(0x8000000000000001u) == 2);

int mismatches(const CellPixels& a, const CellPixels& b) {
  return bitCount(a.upper ^ b.upper) + bitCount(a.lower ^ b.lower);
}

// The first code point of a UTF-8 text (0 for an empty one).
char32_t firstCodePoint(std::string_view s) {
  if (s.empty()) return 0;
  auto b = static_cast<unsigned char>(s[0]);
  int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
  char32_t c = extra == 0 ? b : b & (0x3F >> extra);
  for (int i = 1; i <= extra && i < static_cast<int>(s.size()); ++i) c = (c << 6) | (s[i] & 0x3F);
  return c;
}

struct Range {
  char32_t first, last;
};

// Code points that every terminal draws two columns wide: the East Asian wide and full-width blocks.
constexpr std::array<Range, 11> kSurelyWide = {{
    {0x1100, 0x115F},
    {0x2E80, 0x303E},
    {0x3041, 0x33FF},
    {0x3400, 0x4DBF},
    {0x4E00, 0x9FFF},
    {0xA000, 0xA4CF},
    {0xAC00, 0xD7A3},
    {0xF900, 0xFAFF},
    {0xFE30, 0xFE4F},
    {0xFF00, 0xFF60},
    {0xFFE0, 0xFFE6},
}};

// Whether every terminal gives the character the width the machine gives it (1 or 2 columns);
// the East Asian ambiguous ones, such as the overline and the white star, differ between terminals.
bool widthCertain(char32_t c, int columns) {
  if (columns == 1) return (c >= 0x20 && c <= 0x7E) || c == 0xA5 || (c >= 0xFF61 && c <= 0xFF9F);
  for (const Range& r : kSurelyWide) {
    if (c >= r.first && c <= r.last) return true;
  }
  return false;
}

TermCell cellOf(std::string_view bytes, CellKind kind, bool uncertain) {
  TermCell cell;
  cell.bytes = {};
  std::size_t n = std::min(bytes.size(), cell.bytes.size());
  std::memcpy(cell.bytes.data(), bytes.data(), n);
  cell.length = static_cast<std::uint8_t>(n);
  cell.kind = kind;
  cell.widthUncertain = uncertain;
  return cell;
}

// The lit pixels of text cell (row, column) on a page, and the colour most of them have.
CellPixels cellPixels(const std::uint8_t* page, int row, int column, std::uint8_t& colour) {
  CellPixels p;
  std::array<int, 16> counts{};
  const std::uint8_t* top = page + (row - 1) * kCellHeight * kScreenWidth + (column - 1) * kCellWidth;
  for (int y = 0; y < kCellHeight; ++y) {
    const std::uint8_t* line = top + y * kScreenWidth;
    std::uint64_t eight;
    std::memcpy(&eight, line, sizeof eight);
    if (eight == 0) continue;
    for (int x = 0; x < kCellWidth; ++x) {
      if (line[x] == kBlack) continue;
      p.light(x, y);
      ++counts[line[x] & 0x0F];
    }
  }
  colour = kWhite;
  int best = 0;
  for (std::size_t c = 1; c < counts.size(); ++c) {
    if (counts[c] > best) {
      best = counts[c];
      colour = static_cast<std::uint8_t>(c);
    }
  }
  return p;
}

}  // namespace

BlockPicture nearestBlock(const CellPixels& pixels, Blocks blocks) {
  // A bar code's cells show the same few pixel patterns frame after frame: their answers are kept.
  struct Kept {
    CellPixels pixels;
    Blocks blocks;
    bool valid;
    BlockPicture picture;
  };
  thread_local std::array<Kept, 64> kept{};
  Kept& k = kept[(pixels.upper * 0x9E3779B97F4A7C15u ^ pixels.lower * 0xC2B2AE3D27D4EB4Fu) >> 58];
  if (k.valid && k.pixels == pixels && k.blocks == blocks) return k.picture;
  std::size_t count = kShapesOf[static_cast<std::size_t>(blocks)];
  BlockPicture best{kBlockShapes[0].glyph, false, kCellWidth * kCellHeight + 1};
  int bestInk = 0;
  for (int reverse = 0; reverse < 2; ++reverse) {
    for (std::size_t i = 0; i < count; ++i) {
      CellPixels shown = kShapePixels[i];
      if (reverse) shown = {~shown.upper, ~shown.lower};
      int m = mismatches(shown, pixels);
      int ink = bitCount(shown.upper) + bitCount(shown.lower);
      if (m < best.mismatches || (m == best.mismatches && ink > bestInk)) {
        best = {kBlockShapes[i].glyph, reverse != 0, m};
        bestInk = ink;
      }
    }
  }
  k = Kept{pixels, blocks, true, best};
  return best;
}

CellPixels blockPixels(std::string_view glyph) {
  for (std::size_t i = 0; i < kBlockShapes.size(); ++i) {
    if (kBlockShapes[i].glyph == glyph) return kShapePixels[i];
  }
  return {};
}

BlockPicture barBlock(const CellPixels& pixels, Blocks blocks) {
  std::uint8_t pattern = 0;
  int first = -1;
  int last = -1;
  for (int y = 0; y < kCellHeight; ++y) {
    auto line = static_cast<std::uint8_t>((y < 8 ? pixels.upper : pixels.lower) >> ((y % 8) * 8));
    if (line == 0) continue;
    if (first < 0) {
      first = y;
      pattern = line;
    } else if (line != pattern || last != y - 1) {
      return nearestBlock(pixels, blocks);
    }
    last = y;
  }
  bool fromAnEdge = first == 0 || last == kCellHeight - 1;
  if (first < 0 || !fromAnEdge) return nearestBlock(pixels, blocks);
  // Every bar of a code ends on the same pixel row, so a choice made by the lit rows' count alone
  // gives the whole code one straight edge: the cell is drawn as the bars above it or left blank.
  BlockPicture picture = (last - first + 1) * 2 < kCellHeight
                             ? BlockPicture{kBlockShapes[0].glyph, false, 0}
                             : nearestBlock(rowsOf(pattern, 0, kCellHeight - 1), blocks);
  picture.mismatches = mismatches(shownBy(picture), pixels);
  return picture;
}

TermCell textCell(std::string_view sjis, Charset charset) {
  bool pair = sjis.size() == 2;
  CellKind kind = pair ? CellKind::lead : CellKind::single;
  if (charset == Charset::ascii) {
    auto b = static_cast<unsigned char>(sjis.empty() ? '?' : sjis[0]);
    if (pair) return cellOf("? ", kind, false);
    bool plain = b >= 0x20 && b <= 0x7E && b != 0x5C && b != 0x7E;
    return cellOf(plain ? std::string_view(sjis.substr(0, 1)) : "?", kind, false);
  }
  std::string utf8 = sjisCharToUtf8(sjis);
  return cellOf(utf8, kind, !widthCertain(firstCodePoint(utf8), pair ? 2 : 1));
}

void pictureOfScreen(const Screen& screen, Charset charset, Blocks blocks, CellFrame& out) {
  const std::uint8_t* page = screen.graphicsOn() ? screen.page(screen.showPage()) : nullptr;
  // Cells wholly outside the page's inked box show no graphics: their pixels need no reading.
  const Screen::PixelBox ink = page ? screen.inkedBox(screen.showPage()) : Screen::PixelBox{0, 0, -1, -1};
  auto inked = [&ink](int row, int column) {
    int left = (column - 1) * kCellWidth;
    int top = (row - 1) * kCellHeight;
    return ink.x1 <= ink.x2 && left <= ink.x2 && left + kCellWidth - 1 >= ink.x1 && top <= ink.y2 &&
           top + kCellHeight - 1 >= ink.y1;
  };
  for (int row = 1; row <= kTextRows; ++row) {
    for (int column = 1; column <= kTextColumns; ++column) {
      const TextCell& cell = screen.cell(row, column);
      if (cell.kind == CellKind::single && cell.code != 0x20) {
        const char code = static_cast<char>(cell.code);
        frameCell(out, row, column) = textCell(std::string_view(&code, 1), charset);
        continue;
      }
      if (cell.kind == CellKind::lead && column < kTextColumns &&
          screen.cell(row, column + 1).kind == CellKind::trail) {
        const char pair[2] = {static_cast<char>(cell.code),
                              static_cast<char>(screen.cell(row, column + 1).code)};
        TermCell lead = textCell(std::string_view(pair, 2), charset);
        frameCell(out, row, column) = lead;
        frameCell(out, row, ++column) = trailOf(lead);
        continue;
      }
      // A blank, or half of a two-byte character without its other half: the graphics show through.
      TermCell picture;
      if (page && inked(row, column)) {
        std::uint8_t colour = kWhite;
        CellPixels pixels = cellPixels(page, row, column, colour);
        if (pixels != CellPixels{}) {
          BlockPicture block = barBlock(pixels, blocks);
          picture = cellOf(block.glyph, CellKind::single, false);
          picture.reverse = block.reverse;
          picture.colour = colour;
          if (picture.text() == " " && !picture.reverse) picture.colour = kWhite;
        }
      }
      frameCell(out, row, column) = picture;
    }
  }
}

}  // namespace regiscan::terminal
