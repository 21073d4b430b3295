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
  for (auto& p : pages_) p.pixels.assign(static_cast<std::size_t>(kScreenWidth) * kScreenHeight, kBlack);
}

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
// cursor change nothing the monitor shows: the version stays, and a live platform composes nothing.
void Screen::clearGraphics() {
  if (!graphicsOn_) return;
  clearPage(drawPage_);
  bool rowBlanked = blankRow(kTextRows);
  homeCursor(rowBlanked);
}

void Screen::clearText() {
  bool rowBlanked = false;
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
  if (wasVisible || cursor_.visible) touched();
}

void Screen::writeText(std::string_view text, bool endLine) {
  std::size_t i = 0;
  while (i < text.size()) {
    // The characters that fit on the cursor's row, written cell by cell.
    auto width = [&](std::size_t at) {
      return isLeadByte(static_cast<std::uint8_t>(text[at])) && at + 1 < text.size() ? 2 : 1;
    };
    if (cursor_.column + width(i) - 1 > kTextColumns) newLine();
    const std::uint32_t bit = rowBit(cursor_.row);
    inkedRows_ |= bit;
    // Only a row that held two-byte characters before can have a half to look after: the cells
    // this write has filled all lie left of the cursor.
    const bool wide = (wideRows_ & bit) != 0;
    bool wroteWide = false;
    TextCell* row = &cells_[static_cast<std::size_t>((cursor_.row - 1) * kTextColumns)];
    int column = cursor_.column;
    while (i < text.size()) {
      auto b = static_cast<std::uint8_t>(text[i]);
      if (width(i) == 1) {
        if (column > kTextColumns) break;
        if (wide) keepWhole(row, column, CellKind::single);
        row[column - 1] = TextCell{b, CellKind::single};
        ++column;
        ++i;
      } else {
        if (column + 1 > kTextColumns) break;
        if (wide) {
          keepWhole(row, column, CellKind::lead);
          keepWhole(row, column + 1, CellKind::trail);
        }
        row[column - 1] = TextCell{b, CellKind::lead};
        row[column] = TextCell{static_cast<std::uint8_t>(text[i + 1]), CellKind::trail};
        wroteWide = true;
        column += 2;
        i += 2;
      }
    }
    cursor_.column = column;
    if (wroteWide) wideRows_ |= bit;
  }
  if (endLine) newLine();
  touched();
}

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
  inkedRows_ = ((inkedRows_ >> 1) & kMovedRows) | rowBit(kTextWindowRows) | (inkedRows_ & rowBit(kTextRows));
  wideRows_ = ((wideRows_ >> 1) & kMovedRows) | rowBit(kTextWindowRows) | (wideRows_ & rowBit(kTextRows));
  blankRow(kTextWindowRows);
}

void Screen::newLine() {
  cursor_.column = 1;
  if (cursor_.row >= kTextWindowRows) {
    scrollWindow();
    cursor_.row = kTextWindowRows;
  } else {
    ++cursor_.row;
  }
}

void Screen::keepWhole(TextCell* row, int column, CellKind kind) {
  const TextCell& target = row[column - 1];
  // Overwriting one half of a two-byte character blanks its other half.
  if (target.kind == CellKind::lead && kind != CellKind::lead && column < kTextColumns) {
    row[column] = TextCell{};
  } else if (target.kind == CellKind::trail && kind != CellKind::trail && column > 1) {
    row[column - 2] = TextCell{};
  }
}

void Screen::clearPage(int p) {
  Page& page = pages_[p];
  page.boxes.clear();
  page.clearPending = true;
  touchedPage(p);
}

const std::vector<std::uint8_t>& Screen::pixels(int p) const {
  Page& page = pages_[p];
  if (page.clearPending || !page.boxes.empty()) paint(page);
  return page.pixels;
}

void Screen::paint(Page& page) {
  Extent& e = page.extent;
  if (page.clearPending) {
    if (!e.empty()) {
      auto width = static_cast<std::size_t>(e.x2 - e.x1 + 1);
      for (int y = e.y1; y <= e.y2; ++y) {
        std::memset(page.pixels.data() + static_cast<std::size_t>(y) * kScreenWidth + e.x1, kBlack, width);
      }
    }
    e = Extent{};
    page.clearPending = false;
  }
  for (const Box& b : page.boxes) {
    auto width = static_cast<std::size_t>(b.right - b.left + 1);
    for (int y = b.top; y <= b.bottom; ++y) {
      std::memset(page.pixels.data() + static_cast<std::size_t>(y) * kScreenWidth + b.left, b.colour, width);
    }
    if (b.colour != kBlack) {
      e.x1 = std::min<int>(e.x1, b.left);
      e.y1 = std::min<int>(e.y1, b.top);
      e.x2 = std::max<int>(e.x2, b.right);
      e.y2 = std::max<int>(e.y2, b.bottom);
    }
  }
  page.boxes.clear();
}

}  // namespace regiscan
