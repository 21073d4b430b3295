#include "services/monitor_image.h"

#include <cstring>

#include "services/font_tool/font_tables.h"
#include "services/screen.h"

namespace regiscan {

namespace {

constexpr std::uint8_t kTextLevel = 255;  // the text colour, white, on all three channels
constexpr int kCursorRows = 2;            // the underline cursor covers the bottom rows of its cell
constexpr int kStride = kScreenWidth * 3;

// What a two-byte character without a glyph in the font shows.
constexpr std::array<std::uint16_t, 16> kNoGlyph{};

// The index into kFullWidthGlyphs of a Shift-JIS pair, or -1 outside the 94 x 94 JIS table.
int jisIndex(std::uint8_t lead, std::uint8_t trail) {
  if (!isLeadByte(lead) || trail < 0x40 || trail == 0x7F || trail > 0xFC) return -1;
  // Each lead byte covers two JIS rows: trail bytes below 0x9F give the odd row, the rest the even.
  int row = (lead <= 0x9F ? lead - 0x70 : lead - 0xB0) * 2;
  int cell;
  if (trail >= 0x9F) {
    cell = trail - 0x7E;
  } else {
    row -= 1;
    cell = trail - (trail >= 0x80 ? 0x20 : 0x1F);
  }
  if (row < 0x21 || row > 0x7E) return -1;
  return (row - 0x21) * kJisRowCount + (cell - 0x21);
}

// Lights the pixels of one glyph whose top-left corner is `first`; bit width-1 is the leftmost.
template <int width, typename Row>
void drawGlyph(std::uint8_t* first, const std::array<Row, 16>& rows) {
  for (int y = 0; y < kCellHeight; ++y) {
    unsigned bits = rows[static_cast<std::size_t>(y)];
    std::uint8_t* p = first + y * kStride;
    if (bits == 0) continue;
    for (int x = 0; x < width; ++x) {
      if ((bits >> (width - 1 - x)) & 1U) std::memset(p + x * 3, kTextLevel, 3);
    }
  }
}

// Colours every pixel in black, then those of the page's inked box in their colours: the show
// draws a box of bars on a black page, and a live platform composes the image many times a second.
void drawPage(const Screen& screen, int p, std::uint8_t* px) {
  const Rgb& black = kPalette[kBlack];
  if (black.r == black.g && black.g == black.b) {
    std::memset(px, black.r, kMonitorBytes);
  } else {
    for (int i = 0; i < kScreenWidth * kScreenHeight; ++i) std::memcpy(px + 3 * i, &black, 3);
  }
  const Screen::PixelBox box = screen.inkedBox(p);
  const std::uint8_t* page = screen.page(p);
  for (int y = box.y1; y <= box.y2; ++y) {
    for (int x = box.x1; x <= box.x2; ++x) {
      const Rgb& c = kPalette[page[y * kScreenWidth + x] & 0x0F];
      std::uint8_t* out = px + (y * kScreenWidth + x) * 3;
      out[0] = c.r;
      out[1] = c.g;
      out[2] = c.b;
    }
  }
}

}  // namespace

const std::array<std::uint8_t, 16>& halfWidthGlyph(std::uint8_t code) { return kHalfWidthGlyphs[code]; }

const std::array<std::uint16_t, 16>& fullWidthGlyph(std::uint8_t lead, std::uint8_t trail) {
  int index = jisIndex(lead, trail);
  return index < 0 ? kNoGlyph : kFullWidthGlyphs[static_cast<std::size_t>(index)];
}

void composeMonitorImage(const Screen& screen, bool cursorLit, MonitorImage& out) {
  out.resize(kMonitorBytes);
  std::uint8_t* px = out.data();
  if (screen.graphicsOn()) {
    drawPage(screen, screen.showPage(), px);
  } else {
    std::memset(px, 0, kMonitorBytes);
  }

  for (int row = 1; row <= kTextRows; ++row) {
    std::uint8_t* rowTop = px + (row - 1) * kCellHeight * kStride;
    for (int column = 1; column <= kTextColumns; ++column) {
      const TextCell& cell = screen.cell(row, column);
      std::uint8_t* cellTop = rowTop + (column - 1) * kCellWidth * 3;
      if (cell.kind == CellKind::single) {
        if (cell.code != 0x20) drawGlyph<8>(cellTop, halfWidthGlyph(cell.code));
      } else if (cell.kind == CellKind::lead && column < kTextColumns &&
                 screen.cell(row, column + 1).kind == CellKind::trail) {
        drawGlyph<16>(cellTop, fullWidthGlyph(cell.code, screen.cell(row, column + 1).code));
        ++column;
      }
      // A half of a two-byte character without its other half shows nothing.
    }
  }

  const Cursor& cursor = screen.cursor();
  if (cursorLit && cursor.visible && cursor.row >= 1 && cursor.row <= kTextRows && cursor.column >= 1 &&
      cursor.column <= kTextColumns) {
    for (int y = cursor.row * kCellHeight - kCursorRows; y < cursor.row * kCellHeight; ++y) {
      std::memset(px + y * kStride + (cursor.column - 1) * kCellWidth * 3, kTextLevel, kCellWidth * 3);
    }
  }
}

}  // namespace regiscan
