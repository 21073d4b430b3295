/*
 * Holds a text plane of cells and two graphics pages, and changes them through calls that check
 * their arguments before touching any state. Text goes straight into cells_, while inkedRows_ and
 * wideRows_ keep one bit per row so that blanking and overwriting can skip needless work. Graphics
 * are put off: clearPage sets a flag, fillStrokes records boxes, and paint carries both out, clear
 * first, when pixels() is read or the box list would run over. The touched calls mark changes the
 * monitor may have to show.
 */
#include "services/screen.h"

#include <algorithm>
#include <cstring>

#include "services/numeric.h"

namespace regiscan {

// Colours 0 to 7 at full intensity (black, blue, red, magenta, green, cyan, yellow, white),
// then the eight further colours of the sixteen-colour mode.
const std::array<Rgb, 16> kPalette = {{
    {0, 0, 0},
    {0, 0, 255},
    {255, 0, 0},
    {255, 0, 255},
    {0, 255, 0},
    {0, 255, 255},
    {255, 255, 0},
    {255, 255, 255},
    {119, 119, 119},
    {0, 0, 170},
    {170, 0, 0},
    {170, 0, 170},
    {0, 170, 0},
    {0, 170, 170},
    {170, 170, 0},
    {170, 170, 170},
}};

namespace {

void requireRange(int value, int low, int high) {
  if (value < low || value > high) throw FatalError(kIllegalFunctionCall);
}

}  // namespace

void Screen::illegalCall() { throw FatalError(kIllegalFunctionCall); }

Screen::Screen() {
  for (auto& p : pages_) {
    p.pixels.assign(static_cast<std::size_t>(kScreenWidth) * kScreenHeight, kBlack);
    // Sized in full here because fillStrokes writes boxes through a raw pointer and never grows
    // the list.
    p.boxes.resize(kBoxesKept);
  }
}

// Neither the text cells nor the pages are cleared. Arguments out of range are clamped rather than
// refused: row 30 becomes 25, which then becomes 24.
void Screen::openScreen(int cursorRow, int cursorColumn) {
  mode_ = 0;
  graphicsOn_ = false;
  // A cursor left on the bottom row starts on the last row of the text window.
  cursor_.row = std::clamp(cursorRow, 1, kTextRows) == kTextRows ? kTextWindowRows
                                                                 : std::clamp(cursorRow, 1, kTextRows);
  cursor_.column = std::clamp(cursorColumn, 1, kTextColumns);
  cursor_.visible = true;
  touched();
}

void Screen::selectScreen(std::optional<int> mode, std::optional<int> drawPage, std::optional<int> showPage) {
  if (mode) requireRange(*mode, kGraphicsMode, kGraphicsMode);
  if (drawPage) requireRange(*drawPage, 0, 1);
  if (showPage) requireRange(*showPage, 0, 1);
  // Asking for the mode already set clears nothing; only a real change wipes both pages.
  bool modeChanges = mode && *mode != mode_;
  if (modeChanges) {
    mode_ = *mode;
    clearPage(1);
    clearPage(0);
    graphicsOn_ = true;
    if (!drawPage && !showPage) {
      drawPage_ = 0;
      showPage_ = 0;
    }
  }
  if (drawPage) {
    drawPage_ = *drawPage;
    // A draw page given alone is also put on view. To draw on page 1 unseen, a caller has to pass
    // showPage 0 along with it.
    if (!showPage) showPage_ = *drawPage;
  }
  if (showPage) showPage_ = *showPage;
  touched();
}

void Screen::clearAll() {
  for (int r = 1; r <= kTextWindowRows; ++r) blankRow(r);
  if (graphicsOn_) clearPage(drawPage_);
  blankRow(kTextRows);
  cursor_.row = 1;
  cursor_.column = 1;
  touched();
}

// A clearing of the page drawn on while another is shown, of blank rows, and a move of a hidden
// cursor change nothing the monitor shows: the version stays, and a live face composes nothing.
void Screen::clearGraphics() {
  // With the graphics display off, the bottom text row and the cursor stay as they are too.
  if (!graphicsOn_) return;
  clearPage(drawPage_);
  bool rowBlanked = blankRow(kTextRows);
  homeCursor(rowBlanked);
}

void Screen::clearText() {
  bool rowBlanked = false;
  // The |= calls blankRow for every row; a short-circuiting || would stop blanking after the first
  // inked one.
  for (int r = 1; r <= kTextWindowRows; ++r) rowBlanked |= blankRow(r);
  homeCursor(rowBlanked);
}

void Screen::homeCursor(bool rowBlanked) {
  cursor_.row = 1;
  cursor_.column = 1;
  if (rowBlanked || cursor_.visible) touched();
}

void Screen::setCursor(std::optional<int> row, std::optional<int> column, std::optional<int> visible) {
  if (row) requireRange(*row, 1, kTextRows);
  if (column) requireRange(*column, 1, kTextColumns);
  if (visible) requireRange(*visible, 0, 1);
  bool wasVisible = cursor_.visible;
  if (row) cursor_.row = *row;
  if (column) cursor_.column = *column;
  if (visible) cursor_.visible = *visible == 1;
  // The old visibility counts as well, since hiding the cursor has to remove it from the monitor.
  if (wasVisible || cursor_.visible) touched();
}

void Screen::writeText(std::string_view text, bool endLine) { writeText(CellText(text), endLine); }

CellText::CellText(std::string_view sjis) {
  cells_.reserve(sjis.size());
  // A lead byte takes whatever byte follows as its trail, so 0x82 0xA0 0x41 gives lead, trail,
  // single. A lead byte at the very end has no partner and becomes a single cell.
  for (std::size_t i = 0; i < sjis.size(); ++i) {
    auto b = static_cast<std::uint8_t>(sjis[i]);
    if (isLeadByte(b) && i + 1 < sjis.size()) {
      cells_.push_back(TextCell{b, CellKind::lead});
      cells_.push_back(TextCell{static_cast<std::uint8_t>(sjis[++i]), CellKind::trail});
      hasTwoByte_ = true;
    } else {
      cells_.push_back(TextCell{b, CellKind::single});
    }
  }
}

void Screen::writeText(const CellText& text, bool endLine) {
  const std::span<const TextCell> cells = text.cells();
  std::size_t k = 0;
  while (k < cells.size()) {
    const int width = cells[k].kind == CellKind::lead ? 2 : 1;
    // Wrapping waits until a character needs the room. Filling column 80 leaves the cursor at
    // column 81, so a full row written with endLine moves down one row, not two. A two-byte
    // character at column 80 wraps, as 80 + 2 - 1 exceeds 80.
    if (cursor_.column + width - 1 > kTextColumns) newLine();
    const std::uint32_t bit = rowBit(cursor_.row);
    inkedRows_ |= bit;
    TextCell* row = &cells_[static_cast<std::size_t>((cursor_.row - 1) * kTextColumns)];
    const int column = cursor_.column;
    // At column 78 three cells fit; if the third is a lead, fit drops to 2 and the next pass
    // wraps. It cannot drop to 0, because a lead at column 80 has already wrapped above, so each
    // pass advances.
    std::size_t fit = std::min(cells.size() - k, static_cast<std::size_t>(kTextColumns + 1 - column));
    // A two-byte character cut by the row's end goes to the next row whole.
    if (k + fit < cells.size() && cells[k + fit - 1].kind == CellKind::lead) --fit;
    // A clear bit means the row holds no two-byte halves, so a plain copy cannot split a
    // character.
    if ((wideRows_ & bit) != 0) {
      for (std::size_t j = 0; j < fit; ++j) {
        keepWhole(row, column + static_cast<int>(j), cells[k + j].kind);
        row[column - 1 + static_cast<int>(j)] = cells[k + j];
      }
    } else {
      std::copy_n(cells.begin() + static_cast<std::ptrdiff_t>(k), fit, row + column - 1);
    }
    // Set only after the copy, so the test above judges the row's old contents. The flag covers
    // the whole text, so a row may be marked without holding a two-byte character; that only costs
    // the slower path.
    if (text.hasTwoByte()) wideRows_ |= bit;
    cursor_.column = column + static_cast<int>(fit);
    k += fit;
  }
  if (endLine) newLine();
  touched();
}

// The text cells and the cursor's position are left as they are.
void Screen::closeScreen() {
  graphicsOn_ = false;
  mode_ = 0;
  cursor_.visible = true;
  clearPage(1);
  clearPage(0);
  drawPage_ = 0;
  showPage_ = 0;
  touched();
}

std::string Screen::rowBytes(int row) const {
  std::string bytes(kTextColumns, ' ');
  for (int c = 1; c <= kTextColumns; ++c)
    bytes[static_cast<std::size_t>(c - 1)] = static_cast<char>(cell(row, c).code);
  return bytes;
}

// Returns whether the row was marked as inked, which callers use to decide if the monitor image
// may have changed.
bool Screen::blankRow(int row) {
  static const std::array<TextCell, kTextColumns> kBlankRow{};
  if ((inkedRows_ & rowBit(row)) == 0) return false;
  std::copy(kBlankRow.begin(), kBlankRow.end(), cells_.begin() + (row - 1) * kTextColumns);
  inkedRows_ &= ~rowBit(row);
  wideRows_ &= ~rowBit(row);
  return true;
}

void Screen::scrollWindow() {
  std::copy(cells_.begin() + kTextColumns, cells_.begin() + kTextWindowRows * kTextColumns, cells_.begin());
  // Rows 2 to 24 move up one; row 24 is then blanked and row 25 stays.
  constexpr std::uint32_t kMovedRows = rowBit(kTextWindowRows) - 1;
  // Row 24 still holds its old cells after the copy. Its bit is forced on because blankRow would
  // otherwise return early and leave them there.
  inkedRows_ = ((inkedRows_ >> 1) & kMovedRows) | rowBit(kTextWindowRows) | (inkedRows_ & rowBit(kTextRows));
  wideRows_ = ((wideRows_ >> 1) & kMovedRows) | rowBit(kTextWindowRows) | (wideRows_ & rowBit(kTextRows));
  blankRow(kTextWindowRows);
}

void Screen::newLine() {
  cursor_.column = 1;
  // Also true on row 25: a line ended there scrolls the window and puts the cursor on row 24.
  if (cursor_.row >= kTextWindowRows) {
    scrollWindow();
    cursor_.row = kTextWindowRows;
  } else {
    ++cursor_.row;
  }
}

// A lead written over a lead blanks nothing, because the caller writes the new trail over the old
// one next.
void Screen::keepWhole(TextCell* row, int column, CellKind kind) {
  const TextCell& target = row[column - 1];
  // Overwriting one half of a two-byte character blanks its other half.
  if (target.kind == CellKind::lead && kind != CellKind::lead && column < kTextColumns) {
    row[column] = TextCell{};
  } else if (target.kind == CellKind::trail && kind != CellKind::trail && column > 1) {
    row[column - 2] = TextCell{};
  }
}

void Screen::fillStrokes(int left, int top, int bottom, int width, std::span<const Stroke> strokes,
                         int colour) {
  // Comes before the colour check, so an empty list never raises an error.
  if (strokes.empty()) return;
  if (colour < 0 || colour > 15) illegalCall();
  Page& page = pages_[drawPage_];
  if (strokes.size() <= kBoxesKept && width >= 1 && top >= 0 && top <= bottom && bottom < kScreenHeight) {
    // A bar code: recorded in one go, and kept when every stroke lies on the screen.
    if (page.boxCount + strokes.size() > kBoxesKept) paint(page);
    // Boxes written past boxCount do not count until it is raised below, so a rejected set needs
    // no undoing.
    Box* out = page.boxes.data() + page.boxCount;
    int lowest = kScreenWidth;
    int highest = -1;
    for (const Stroke& s : strokes) {
      const int x = left + s.offset;
      lowest = std::min(lowest, x);
      highest = std::max(highest, x);
      *out++ = Box{static_cast<std::int16_t>(x), static_cast<std::int16_t>(top),
                   static_cast<std::int16_t>(x + width - 1), static_cast<std::int16_t>(bottom),
                   static_cast<std::int16_t>(colour)};
    }
    // With width 3, a last stroke at 637 ends at 639 and is kept; one at 638 sends the whole set
    // through fillBox, stroke by stroke.
    if (lowest >= 0 && highest + width - 1 < kScreenWidth) {
      page.boxCount += strokes.size();
      touchedPage(drawPage_);
      return;
    }
  }
  for (const Stroke& s : strokes) fillBox(left + s.offset, top, left + s.offset + width - 1, bottom, colour);
}

void Screen::clearPage(int p) {
  Page& page = pages_[p];
  // Boxes still waiting would be wiped by the clear, so they are dropped unpainted. Those recorded
  // later are painted after it.
  page.boxCount = 0;
  page.clearPending = true;
  touchedPage(p);
}

const std::vector<std::uint8_t>& Screen::pixels(int p) const {
  Page& page = pages_[p];
  // Reading is what brings the page up to date, so this const call may paint.
  if (page.clearPending || page.boxCount != 0) paint(page);
  return page.pixels;
}

void Screen::paint(Page& page) {
  Extent& e = page.extent;
  if (page.clearPending) {
    // Everything outside the extent is already black, so only that rectangle needs clearing.
    if (!e.empty()) {
      auto width = static_cast<std::size_t>(e.x2 - e.x1 + 1);
      for (int y = e.y1; y <= e.y2; ++y) {
        std::memset(page.pixels.data() + static_cast<std::size_t>(y) * kScreenWidth + e.x1, kBlack, width);
      }
    }
    e = Extent{};
    page.clearPending = false;
  }
  for (std::size_t i = 0; i < page.boxCount; ++i) {
    const Box& b = page.boxes[i];
    auto width = static_cast<std::size_t>(b.right - b.left + 1);
    for (int y = b.top; y <= b.bottom; ++y) {
      std::memset(page.pixels.data() + static_cast<std::size_t>(y) * kScreenWidth + b.left, b.colour, width);
    }
    // Black boxes leave the extent alone. It never shrinks between clears, so it may cover pixels
    // that have since been painted black.
    if (b.colour != kBlack) {
      e.x1 = std::min<int>(e.x1, b.left);
      e.y1 = std::min<int>(e.y1, b.top);
      e.x2 = std::max<int>(e.x2, b.right);
      e.y2 = std::max<int>(e.y2, b.bottom);
    }
  }
  page.boxCount = 0;
}

}  // namespace regiscan
