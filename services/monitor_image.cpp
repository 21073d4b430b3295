#include "services/monitor_image.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "services/font_tables.h"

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

constexpr int kBandBytes = kCellHeight * kStride;  // the 16 lines of one text row
constexpr std::uint32_t kAllBands = (std::uint32_t{1} << kTextRows) - 1;

// What every band of one compose shares.
struct Frame {
  const std::uint8_t* page = nullptr;  // the page on view; none while the graphics display is off
  Screen::PixelBox box{0, 0, -1, -1};  // outside it that page is black
  int cursorRow = 0;                   // the cursor drawn, row 0 when none
  int cursorColumn = 0;
};

Frame frameOf(const Screen& screen, bool cursorLit) {
  Frame f;
  if (screen.graphicsOn()) {
    f.box = screen.inkedBox(screen.showPage());
    f.page = screen.page(screen.showPage());
  }
  const Cursor& cursor = screen.cursor();
  if (cursorLit && cursor.visible && cursor.row >= 1 && cursor.row <= kTextRows && cursor.column >= 1 &&
      cursor.column <= kTextColumns) {
    f.cursorRow = cursor.row;
    f.cursorColumn = cursor.column;
  }
  return f;
}

// Pixel columns `first` to `last` of a band (none when last < first).
struct Columns {
  int first = kScreenWidth;
  int last = -1;
  void add(int from, int to) {
    first = std::min(first, std::max(from, 0));
    last = std::max(last, std::min(to, kScreenWidth - 1));
  }
  bool any() const { return last >= first; }
};

constexpr Columns kWholeLine{0, kScreenWidth - 1};

// Pixel columns `columns` of the 16 lines of text row `row` into `out`: the page on view in its
// colours (only its inked box can hold any but black; black everywhere while the graphics display
// is off), then the row's glyphs and the cursor in front of it. Glyphs that reach past the columns
// may leave pixels of theirs outside them.
void composeBand(const Screen& screen, const Frame& f, int row, std::uint8_t* out, Columns columns) {
  const int top = (row - 1) * kCellHeight;
  const auto from = static_cast<std::size_t>(columns.first) * 3;
  const auto bytes = static_cast<std::size_t>(columns.last - columns.first + 1) * 3;
  for (int y = 0; y < kCellHeight; ++y) std::memset(out + y * kStride + from, 0, bytes);
  if (f.page) {
    const Screen::PixelBox& box = f.box;
    const int left = std::max(box.x1, columns.first), right = std::min(box.x2, columns.last);
    for (int y = std::max(box.y1, top); left <= right && y <= std::min(box.y2, top + kCellHeight - 1); ++y) {
      const std::uint8_t* fromPage = f.page + y * kScreenWidth;
      std::uint8_t* to = out + (y - top) * kStride;
      for (int x = left; x <= right; ++x) {
        const Rgb& c = kPalette[fromPage[x] & 0x0F];
        to[3 * x] = c.r;
        to[3 * x + 1] = c.g;
        to[3 * x + 2] = c.b;
      }
    }
  }

  // From the cell left of the columns: a two-byte character there reaches into them.
  const TextCell* cells = &screen.cell(row, 1);
  const int lastColumn = std::min(columns.last / kCellWidth + 1, kTextColumns);
  for (int column = std::max(columns.first / kCellWidth, 1); column <= lastColumn; ++column) {
    const TextCell& cell = cells[column - 1];
    std::uint8_t* cellTop = out + (column - 1) * kCellWidth * 3;
    if (cell.kind == CellKind::single) {
      if (cell.code != 0x20) drawGlyph<8>(cellTop, halfWidthGlyph(cell.code));
    } else if (cell.kind == CellKind::lead && column < kTextColumns &&
               cells[column].kind == CellKind::trail) {
      drawGlyph<16>(cellTop, fullWidthGlyph(cell.code, cells[column].code));
      ++column;
    }
    // A half of a two-byte character without its other half shows nothing.
  }

  if (f.cursorRow == row) {
    for (int y = kCellHeight - kCursorRows; y < kCellHeight; ++y) {
      std::memset(out + y * kStride + (f.cursorColumn - 1) * kCellWidth * 3, kTextLevel, kCellWidth * 3);
    }
  }
}

std::uint32_t bandBit(int row) { return row >= 1 ? std::uint32_t{1} << (row - 1) : 0; }

std::uint64_t eightBytes(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The first and last pixels in which two lines that differ in pixel columns `columns` differ,
// compared eight bytes at a time.
MonitorComposer::LineChange differingPixels(const std::uint8_t* a, const std::uint8_t* b, Columns columns) {
  int first = columns.first * 3;
  int end = (columns.last + 1) * 3;
  while (first + 8 <= end && eightBytes(a + first) == eightBytes(b + first)) first += 8;
  while (a[first] == b[first]) ++first;
  while (end - 8 >= first && eightBytes(a + end - 8) == eightBytes(b + end - 8)) end -= 8;
  while (a[end - 1] == b[end - 1]) --end;
  return {static_cast<std::int16_t>(first / 3), static_cast<std::int16_t>((end - 1) / 3)};
}

}  // namespace

bool MonitorComposer::Changes::any() const {
  return std::any_of(lines.begin(), lines.end(), [](const LineChange& c) { return c.changed(); });
}

const std::array<std::uint8_t, 16>& halfWidthGlyph(std::uint8_t code) { return kHalfWidthGlyphs[code]; }

const std::array<std::uint16_t, 16>& fullWidthGlyph(std::uint8_t lead, std::uint8_t trail) {
  int index = jisIndex(lead, trail);
  return index < 0 ? kNoGlyph : kFullWidthGlyphs[static_cast<std::size_t>(index)];
}

void composeMonitorImage(const Screen& screen, bool cursorLit, MonitorImage& out) {
  out.resize(kMonitorBytes);
  const Frame f = frameOf(screen, cursorLit);
  for (int row = 1; row <= kTextRows; ++row)
    composeBand(screen, f, row, out.data() + (row - 1) * kBandBytes, kWholeLine);
}

MonitorComposer::Changes MonitorComposer::compose(const Screen& screen, bool cursorLit) {
  const Frame f = frameOf(screen, cursorLit);
  Shown now;
  if (screen.graphicsOn()) {
    now.graphicsOn = true;
    now.page = screen.showPage();
    now.pageVersion = screen.pageVersion(now.page);
    if (f.box.x1 <= f.box.x2) {
      now.inkTop = f.box.y1;
      now.inkBottom = f.box.y2;
      now.inkLeft = f.box.x1;
      now.inkRight = f.box.x2;
    }
  }
  now.cursorRow = f.cursorRow;
  now.cursorColumn = f.cursorColumn;

  Changes changes;
  const TextCell* cells = &screen.cell(1, 1);
  if (image_.size() != kMonitorBytes) {
    image_.resize(kMonitorBytes);
    for (int row = 1; row <= kTextRows; ++row)
      composeBand(screen, f, row, image_.data() + (row - 1) * kBandBytes, kWholeLine);
    changes.bands = kAllBands;
    changes.lines.fill(LineChange{0, kScreenWidth - 1});
  } else {
    // The columns of each band that can show a change.
    std::array<Columns, kTextRows + 1> columns{};  // by row, row 0 for no cursor
    static_assert(std::has_unique_object_representations_v<TextCell>, "cells compare as bytes");
    for (int row = 1; row <= kTextRows; ++row) {
      const TextCell* now = cells + static_cast<std::size_t>(row - 1) * kTextColumns;
      const TextCell* was = cells_.data() + static_cast<std::size_t>(row - 1) * kTextColumns;
      if (std::memcmp(now, was, kTextColumns * sizeof(TextCell)) == 0) continue;
      int first = 0, last = kTextColumns - 1;
      while (std::memcmp(&now[first], &was[first], sizeof(TextCell)) == 0) ++first;
      while (std::memcmp(&now[last], &was[last], sizeof(TextCell)) == 0) --last;
      // A two-byte character shows across its two cells: one left and one right of a change may
      // show it too.
      columns[static_cast<std::size_t>(row)].add((first - 1) * kCellWidth, (last + 2) * kCellWidth - 1);
    }
    if (now.cursorRow != shown_.cursorRow || now.cursorColumn != shown_.cursorColumn) {
      columns[static_cast<std::size_t>(now.cursorRow)].add((now.cursorColumn - 1) * kCellWidth,
                                                           now.cursorColumn * kCellWidth - 1);
      columns[static_cast<std::size_t>(shown_.cursorRow)].add((shown_.cursorColumn - 1) * kCellWidth,
                                                              shown_.cursorColumn * kCellWidth - 1);
    }
    // Outside its inked box a page shows black, as the display does when it is off: a change of the
    // graphics shows only inside the boxes before and after.
    if (now.graphicsOn != shown_.graphicsOn || now.page != shown_.page ||
        now.pageVersion != shown_.pageVersion) {
      for (const Shown* box : {&shown_, &now}) {
        for (int row = box->inkTop / kCellHeight + 1;
             box->inkTop <= box->inkBottom && row <= box->inkBottom / kCellHeight + 1; ++row)
          columns[static_cast<std::size_t>(row)].add(box->inkLeft, box->inkRight);
      }
    }

    band_.resize(kBandBytes);
    for (int row = 1; row <= kTextRows; ++row) {
      const Columns& band = columns[static_cast<std::size_t>(row)];
      if (!band.any()) continue;
      changes.bands |= bandBit(row);
      composeBand(screen, f, row, band_.data(), band);
      const auto from = static_cast<std::size_t>(band.first) * 3;
      const auto bytes = static_cast<std::size_t>(band.last - band.first + 1) * 3;
      std::uint8_t* image = image_.data() + (row - 1) * kBandBytes;
      for (int y = 0; y < kCellHeight; ++y) {
        const std::uint8_t* now = band_.data() + y * kStride;
        std::uint8_t* line = image + y * kStride;
        if (std::memcmp(now + from, line + from, bytes) == 0) continue;
        changes.lines[static_cast<std::size_t>((row - 1) * kCellHeight + y)] =
            differingPixels(now, line, band);
        std::memcpy(line + from, now + from, bytes);
      }
    }
  }
  std::copy(cells, cells + cells_.size(), cells_.begin());
  shown_ = now;
  return changes;
}

}  // namespace regiscan
