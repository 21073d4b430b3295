#include "platform/terminal/terminal_layout.h"

#include "services/screen.h"

namespace regiscan::terminal {

namespace {

// The cell size assumed where the terminal does not tell its pixels: the machine's own.
constexpr int kAssumedCellWidth = kCellWidth;
constexpr int kAssumedCellHeight = kCellHeight;

// The largest cell taken as told: beyond it a terminal's answer is nonsense.
constexpr int kLargestCell = 512;

int ceilDiv(int a, int b) { return (a + b - 1) / b; }

// The nearest whole number to a / b, for positive b.
int roundDiv(long long a, long long b) { return static_cast<int>((2 * a + b) / (2 * b)); }

// Lays the whole picture out scaled over the largest rectangle of cells (of `cellWidth` x
// `cellHeight` pixels) that the terminal's `columns` x `rows` hold at the picture's aspect.
void layoutScaled(TerminalLayout& layout, int columns, int rows, int cellWidth, int cellHeight) {
  int imageRows = rows;
  int imageColumns = roundDiv(1LL * imageRows * cellHeight * kScreenWidth, 1LL * cellWidth * kScreenHeight);
  if (imageColumns > columns) {
    imageColumns = columns;
    imageRows = roundDiv(1LL * imageColumns * cellWidth * kScreenHeight, 1LL * cellHeight * kScreenWidth);
  }
  if (imageColumns < 1 || imageRows < 1) return;
  layout.scaled = true;
  layout.fits = true;
  layout.shownRows = kTextRows;
  layout.imageLines = kScreenHeight;
  layout.imageColumns = imageColumns;
  layout.imageRows = imageRows;
  layout.cellsFrom = 0;
  layout.originRow = 1 + (rows - imageRows) / 2;
  layout.originColumn = 1 + (columns - imageColumns) / 2;
}

}  // namespace

bool plausibleCell(int cellWidth, int cellHeight) {
  return cellWidth >= 1 && cellHeight >= 1 && cellWidth <= kLargestCell && cellHeight <= kLargestCell;
}

TerminalLayout layoutTerminal(Graphics graphics, int columns, int rows, int width, int height) {
  TerminalLayout layout;
  if (columns < kTextColumns || rows < kTextRows - 1) {
    layout.charactersShort = true;
    return layout;
  }
  layout.shownRows = rows >= kTextRows ? kTextRows : kTextRows - 1;
  if (graphics == Graphics::cells || graphics == Graphics::automatic) {
    layout.fits = true;
    layout.originRow = 1 + (rows - layout.shownRows) / 2;
    layout.originColumn = 1 + (columns - kTextColumns) / 2;
    return layout;
  }
  layout.pixelsKnown = width > 0 && height > 0 && plausibleCell(width / columns, height / rows);
  int cellWidth = layout.pixelsKnown ? width / columns : kAssumedCellWidth;
  int cellHeight = layout.pixelsKnown ? height / rows : kAssumedCellHeight;
  if (layout.pixelsKnown) {
    layout.width = cellWidth * columns;
    layout.height = cellHeight * rows;
  }
  layout.neededWidth = kScreenWidth;
  layout.neededHeight = layout.shownRows * kCellHeight;
  layout.imageColumns = ceilDiv(kScreenWidth, cellWidth);
  layout.imageLines = layout.shownRows * kCellHeight;
  layout.imageRows = ceilDiv(layout.imageLines, cellHeight);
  int usedRows = layout.imageRows;
  // Kitty keeps the cursor where it is (C=1); after a sixel image the cursor goes to the row below
  // it, so the image must end above the last row: if it would not, the last machine row shown is
  // drawn in cells on the row below a shorter image.
  if (graphics == Graphics::sixel && usedRows >= rows) {
    layout.cellsFrom = layout.shownRows;
    layout.imageLines = (layout.shownRows - 1) * kCellHeight;
    layout.imageRows = ceilDiv(layout.imageLines, cellHeight);
    usedRows = layout.imageRows + 1;
  }
  if (layout.imageColumns > columns || usedRows > rows) {
    if (graphics == Graphics::kitty && layout.pixelsKnown)
      layoutScaled(layout, columns, rows, cellWidth, cellHeight);
    return layout;
  }
  layout.fits = true;
  layout.originRow = 1 + (rows - usedRows) / 2;
  layout.originColumn = 1 + (columns - layout.imageColumns) / 2;
  return layout;
}

int machineRowShown(const TerminalLayout& layout, int shownRow, bool row25Blank) {
  bool last = layout.shownRows == kTextRows - 1 && shownRow == layout.shownRows;
  return last && !row25Blank ? kTextRows : shownRow;
}

}  // namespace regiscan::terminal
