#include "platform/terminal/terminal_layout.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace regiscan {
namespace {

struct LayoutCase {
  const char* what;
  Graphics graphics;
  int columns, rows, width, height;
  bool fits;
  int shownRows, originRow, originColumn;
  int imageLines, cellsFrom;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.what; }

class Layouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(Layouts, PlaceThePicture) {
  const LayoutCase& c = GetParam();
  TerminalLayout l = layoutTerminal(c.graphics, c.columns, c.rows, c.width, c.height);
  ASSERT_EQ(l.fits, c.fits);
  if (!c.fits) return;
  EXPECT_EQ(l.shownRows, c.shownRows);
  EXPECT_EQ(l.originRow, c.originRow);
  EXPECT_EQ(l.originColumn, c.originColumn);
  EXPECT_EQ(l.imageLines, c.imageLines);
  EXPECT_EQ(l.cellsFrom, c.cellsFrom);
  if (c.graphics != Graphics::cells) {
    // What the picture takes stays inside the terminal, and a sixel image ends above its last row.
    int used = l.imageRows + (l.cellsFrom > 0 ? l.shownRows - l.cellsFrom + 1 : 0);
    EXPECT_LE(l.originRow + used - 1, c.rows);
    EXPECT_LE(l.originColumn + l.imageColumns - 1, c.columns);
    if (c.graphics == Graphics::sixel) {
      EXPECT_LT(l.originRow + l.imageRows - 1, c.rows);
    }
  }
}

constexpr Graphics kCells = Graphics::cells;
constexpr Graphics kSixel = Graphics::sixel;
constexpr Graphics kKitty = Graphics::kitty;

// Centred: (rows - picture rows) / 2 rows above, (columns - picture columns) / 2 columns left.
INSTANTIATE_TEST_SUITE_P(
    Terminals, Layouts,
    ::testing::Values(LayoutCase{"cells 80x25", kCells, 80, 25, 0, 0, true, 25, 1, 1, 0, 0},
                      LayoutCase{"cells 80x24", kCells, 80, 24, 0, 0, true, 24, 1, 1, 0, 0},
                      LayoutCase{"cells 80x23", kCells, 80, 23, 0, 0, false, 0, 0, 0, 0, 0},
                      LayoutCase{"cells 79x30", kCells, 79, 30, 0, 0, false, 0, 0, 0, 0, 0},
                      LayoutCase{"cells 120x40", kCells, 120, 40, 0, 0, true, 25, 8, 21, 0, 0},
                      LayoutCase{"cells 200x60", kCells, 200, 60, 0, 0, true, 25, 18, 61, 0, 0},
                      // 8 x 16 cells: the image would end on the last row; its last text row in cells.
                      LayoutCase{"sixel 80x25", kSixel, 80, 25, 640, 400, true, 25, 1, 1, 384, 25},
                      LayoutCase{"sixel 80x25, pixels untold", kSixel, 80, 25, 0, 0, true, 25, 1, 1, 384, 25},
                      LayoutCase{"sixel 80x24", kSixel, 80, 24, 640, 384, true, 24, 1, 1, 368, 24},
                      LayoutCase{"sixel 120x40", kSixel, 120, 40, 960, 640, true, 25, 8, 21, 400, 0},
                      LayoutCase{"sixel 80x26", kSixel, 80, 26, 640, 416, true, 25, 1, 1, 400, 0},
                      // 10 x 20 cells: 64 columns and 20 rows of image.
                      LayoutCase{"sixel 80x25 of 10x20", kSixel, 80, 25, 800, 500, true, 25, 3, 9, 400, 0},
                      // 7 x 14 cells: 640 pixels need 92 columns.
                      LayoutCase{"sixel 80x25 of 7x14", kSixel, 80, 25, 560, 350, false, 0, 0, 0, 0, 0},
                      LayoutCase{"kitty 80x25", kKitty, 80, 25, 640, 400, true, 25, 1, 1, 400, 0},
                      LayoutCase{"kitty 80x24", kKitty, 80, 24, 640, 384, true, 24, 1, 1, 384, 0},
                      LayoutCase{"kitty 120x40", kKitty, 120, 40, 960, 640, true, 25, 8, 21, 400, 0}),
    [](const auto& info) {
      std::string n = info.param.what;
      for (char& ch : n) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return n;
    });

TEST(MachineRowShown, InTwentyFourRowsRowTwentyFiveShowsOnRowTwentyFourWhenItHoldsText) {
  TerminalLayout small = layoutTerminal(Graphics::cells, 80, 24, 0, 0);
  EXPECT_EQ(machineRowShown(small, 24, true), 24);
  EXPECT_EQ(machineRowShown(small, 24, false), 25);
  EXPECT_EQ(machineRowShown(small, 23, false), 23);
  TerminalLayout full = layoutTerminal(Graphics::cells, 80, 25, 0, 0);
  EXPECT_EQ(machineRowShown(full, 24, false), 24);
  EXPECT_EQ(machineRowShown(full, 25, false), 25);
}

}  // namespace
}  // namespace regiscan
