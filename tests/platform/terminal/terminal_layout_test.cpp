#include "platform/terminal/terminal_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>

namespace regiscan::terminal {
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
                      LayoutCase{"kitty 120x40", kKitty, 120, 40, 960, 640, true, 25, 8, 21, 400, 0},
                      // Too few pixels: the whole picture scaled over 80 x 23 cells of 7 x 15 (560 x 345
                      // pixels, 1.62 : 1), and over 100 x 29 of 6 x 13 (600 x 377).
                      LayoutCase{"kitty 80x24 of 7x15", kKitty, 80, 24, 560, 360, true, 25, 1, 1, 400, 0},
                      LayoutCase{"kitty 100x30 of 6x13", kKitty, 100, 30, 600, 390, true, 25, 1, 1, 400, 0},
                      // Wider than the picture: the rows bound it, 96 x 40 cells of 6 x 9, centred.
                      LayoutCase{"kitty 120x40 of 6x9", kKitty, 120, 40, 720, 360, true, 25, 1, 13, 400, 0}),
    [](const auto& info) {
      std::string n = info.param.what;
      for (char& ch : n) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return n;
    });

// Over every cell size from 4 x 8 to 16 x 24 and terminals from 80 x 24 to 140 x 60, an image
// that does not fit never has the pixels the layout says it needs in its text area (in whole
// cells), so that the line naming them never contradicts itself. Kitty's image is one to one
// exactly when they are there, and scaled otherwise: over cells that the terminal holds, as many
// rows or columns as it has, at the picture's aspect to half a cell. Sixel may fit in less: its
// last text row is drawn in cells, lower than 16 pixels.
TEST(ImageLayouts, FitExactlyWhereTheNamedPixelsAreThere) {
  for (Graphics graphics : {kSixel, kKitty}) {
    for (int cellWidth = 4; cellWidth <= 16; ++cellWidth) {
      for (int cellHeight = 8; cellHeight <= 24; ++cellHeight) {
        for (int columns = 80; columns <= 140; columns += 3) {
          for (int rows = 24; rows <= 60; ++rows) {
            // A border of a few pixels around the cells, as xterm reports it.
            TerminalLayout l =
                layoutTerminal(graphics, columns, rows, cellWidth * columns + 4, cellHeight * rows + 4);
            ASSERT_TRUE(l.pixelsKnown);
            ASSERT_EQ(l.width, cellWidth * columns);
            ASSERT_EQ(l.height, cellHeight * rows);
            ASSERT_EQ(l.neededWidth, 640);
            ASSERT_EQ(l.neededHeight, rows == 24 ? 384 : 400);
            bool named = l.width >= l.neededWidth && l.height >= l.neededHeight;
            if (graphics == kKitty) {
              const std::string where = std::to_string(cellWidth) + "x" + std::to_string(cellHeight) +
                                        " cells, " + std::to_string(columns) + "x" + std::to_string(rows);
              ASSERT_TRUE(l.fits) << where;
              ASSERT_EQ(l.scaled, !named) << where;
              if (!l.scaled) continue;
              ASSERT_LE(l.imageColumns, columns) << where;
              ASSERT_LE(l.imageRows, rows) << where;
              ASSERT_TRUE(l.imageColumns == columns || l.imageRows == rows) << where;
              // Width against 1.6 times the height, in pixels times 2: at most a cell's width off
              // where the rows bound it, 1.6 cells' height where the columns do.
              long long off =
                  std::llabs(2LL * l.imageColumns * cellWidth * 400 - 2LL * l.imageRows * cellHeight * 640);
              long long bound = std::max(l.imageRows == rows ? 400LL * cellWidth : 0LL,
                                         l.imageColumns == columns ? 640LL * cellHeight : 0LL);
              ASSERT_LE(off, bound) << where;
              ASSERT_EQ(l.imageLines, 400) << where;
              continue;
            }
            if (!l.fits) {
              ASSERT_EQ(l.fits, named)
                  << cellWidth << "x" << cellHeight << " cells, " << columns << "x" << rows;
            }
            ASSERT_FALSE(l.charactersShort);
          }
        }
      }
    }
  }
}

// Pixel sizes that make no cell a terminal could have are no pixels: the machine's cells are assumed.
TEST(ImageLayouts, NonsensePixelsAreUntold) {
  struct Case {
    int width, height;
    bool known;
  };
  for (Case c : {Case{640, 400, true}, Case{0, 0, false}, Case{-640, -400, false}, Case{640, 0, false},
                 Case{79, 400, false}, Case{65535, 65535, false}, Case{80 * 512, 25 * 512, true},
                 Case{80 * 513, 400, false}}) {
    TerminalLayout l = layoutTerminal(kSixel, 80, 25, c.width, c.height);
    EXPECT_EQ(l.pixelsKnown, c.known) << c.width << " x " << c.height;
    if (!c.known) {
      EXPECT_TRUE(l.fits) << c.width << " x " << c.height;
    }
  }
  TerminalLayout narrow = layoutTerminal(kSixel, 79, 25, 640, 400);
  EXPECT_TRUE(narrow.charactersShort);
  EXPECT_FALSE(narrow.fits);
}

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
}  // namespace regiscan::terminal
