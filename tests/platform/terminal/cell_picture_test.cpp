#include "platform/terminal/cell_picture.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "services/code_page_932.h"
#include "tests/platform/terminal/bar_code_screen.h"

namespace regiscan::terminal {
namespace {

// The pixels of the box of columns x0..x1-1 and rows y0..y1-1 of a cell.
CellPixels box(int x0, int x1, int y0, int y1) {
  CellPixels p;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) p.light(x, y);
  }
  return p;
}

CellPixels unite(CellPixels a, const CellPixels& b) {
  a.upper |= b.upper;
  a.lower |= b.lower;
  return a;
}

// What each block element covers, as its Unicode name says (an eighth of the cell is one of its
// eight columns or two of its sixteen rows; quadrants are its quarters).
struct NamedBlock {
  const char* glyph;
  const char* name;
  CellPixels pixels;
};

const std::vector<NamedBlock>& namedBlocks() {
  static const std::vector<NamedBlock> blocks = {
      {"\u2580", "UPPER HALF BLOCK", box(0, 8, 0, 8)},
      {"\u2581", "LOWER ONE EIGHTH BLOCK", box(0, 8, 14, 16)},
      {"\u2582", "LOWER ONE QUARTER BLOCK", box(0, 8, 12, 16)},
      {"\u2583", "LOWER THREE EIGHTHS BLOCK", box(0, 8, 10, 16)},
      {"\u2584", "LOWER HALF BLOCK", box(0, 8, 8, 16)},
      {"\u2585", "LOWER FIVE EIGHTHS BLOCK", box(0, 8, 6, 16)},
      {"\u2586", "LOWER THREE QUARTERS BLOCK", box(0, 8, 4, 16)},
      {"\u2587", "LOWER SEVEN EIGHTHS BLOCK", box(0, 8, 2, 16)},
      {"\u2589", "LEFT SEVEN EIGHTHS BLOCK", box(0, 7, 0, 16)},
      {"\u258A", "LEFT THREE QUARTERS BLOCK", box(0, 6, 0, 16)},
      {"\u258B", "LEFT FIVE EIGHTHS BLOCK", box(0, 5, 0, 16)},
      {"\u258C", "LEFT HALF BLOCK", box(0, 4, 0, 16)},
      {"\u258D", "LEFT THREE EIGHTHS BLOCK", box(0, 3, 0, 16)},
      {"\u258E", "LEFT ONE QUARTER BLOCK", box(0, 2, 0, 16)},
      {"\u258F", "LEFT ONE EIGHTH BLOCK", box(0, 1, 0, 16)},
      {"\u2590", "RIGHT HALF BLOCK", box(4, 8, 0, 16)},
      {"\u2594", "UPPER ONE EIGHTH BLOCK", box(0, 8, 0, 2)},
      {"\u2595", "RIGHT ONE EIGHTH BLOCK", box(7, 8, 0, 16)},
      {"\u2596", "QUADRANT LOWER LEFT", box(0, 4, 8, 16)},
      {"\u2597", "QUADRANT LOWER RIGHT", box(4, 8, 8, 16)},
      {"\u2598", "QUADRANT UPPER LEFT", box(0, 4, 0, 8)},
      {"\u2599", "QUADRANT UPPER LEFT AND LOWER LEFT AND LOWER RIGHT",
       unite(box(0, 4, 0, 16), box(4, 8, 8, 16))},
      {"\u259A", "QUADRANT UPPER LEFT AND LOWER RIGHT", unite(box(0, 4, 0, 8), box(4, 8, 8, 16))},
      {"\u259B", "QUADRANT UPPER LEFT AND UPPER RIGHT AND LOWER LEFT",
       unite(box(0, 8, 0, 8), box(0, 4, 8, 16))},
      {"\u259C", "QUADRANT UPPER LEFT AND UPPER RIGHT AND LOWER RIGHT",
       unite(box(0, 8, 0, 8), box(4, 8, 8, 16))},
      {"\u259D", "QUADRANT UPPER RIGHT", box(4, 8, 0, 8)},
      {"\u259E", "QUADRANT UPPER RIGHT AND LOWER LEFT", unite(box(4, 8, 0, 8), box(0, 4, 8, 16))},
      {"\u259F", "QUADRANT UPPER RIGHT AND LOWER LEFT AND LOWER RIGHT",
       unite(box(4, 8, 0, 16), box(0, 4, 8, 16))},
  };
  return blocks;
}

TEST(BlockPixels, EveryBlockElementCoversWhatItsNameSays) {
  for (const NamedBlock& b : namedBlocks()) EXPECT_EQ(blockPixels(b.glyph), b.pixels) << b.name;
}

TEST(NearestBlock, AShapeThatABlockElementDrawsExactlyGetsThatElement) {
  for (const NamedBlock& b : namedBlocks()) {
    BlockPicture picture = nearestBlock(b.pixels, Blocks::all);
    EXPECT_EQ(picture.mismatches, 0) << b.name;
    // Drawn plainly, or as the reverse of the element that lights the other pixels.
    CellPixels shown = blockPixels(picture.glyph);
    if (picture.reverse) shown = {~shown.upper, ~shown.lower};
    EXPECT_EQ(shown, b.pixels) << b.name;
    EXPECT_FALSE(picture.reverse) << b.name << ": a plain picture exists";
  }
}

struct NearestCase {
  const char* what;
  CellPixels pixels;
  Blocks blocks;
  const char* glyph;
  bool reverse;
  int mismatches;
};

// Names the case in test listings rather than dumping its bytes.
void PrintTo(const NearestCase& c, std::ostream* os) { *os << c.what; }

class NearestBlockCases : public ::testing::TestWithParam<NearestCase> {};

TEST_P(NearestBlockCases, PicksTheElementWithFewestWrongPixels) {
  const NearestCase& c = GetParam();
  BlockPicture picture = nearestBlock(c.pixels, c.blocks);
  EXPECT_EQ(std::string(picture.glyph), c.glyph) << c.what;
  EXPECT_EQ(picture.reverse, c.reverse) << c.what;
  EXPECT_EQ(picture.mismatches, c.mismatches) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NearestBlockCases,
    ::testing::Values(
        NearestCase{"nothing lit", {}, Blocks::all, " ", false, 0},
        // Lit in full: a reversed blank, which every terminal fills edge to edge, and
        // not the full block glyph, which many fonts draw short of the cell's edges.
        NearestCase{"lit in full", box(0, 8, 0, 16), Blocks::all, " ", true, 0},
        NearestCase{"no glyphs, lit in full", box(0, 8, 0, 16), Blocks::none, " ", true, 0},
        // A 3-pixel module at the left edge of a cell: the left three eighths.
        NearestCase{"module at the left", box(0, 3, 0, 16), Blocks::all, "\u258D", false, 0},
        // Lit from column 3 on: the left three eighths reversed (dark on lit).
        NearestCase{"bar from column 3", box(3, 8, 0, 16), Blocks::all, "\u258D", true, 0},
        NearestCase{"bar from column 6", box(6, 8, 0, 16), Blocks::all, "\u258A", true, 0},
        // The top ten rows of a bar: the lower three eighths reversed.
        NearestCase{"top ten rows", box(0, 8, 0, 10), Blocks::all, "\u2583", true, 0},
        // Two modules apart: lit 0-2 and 6-7. The left three eighths misses 2 columns (32
        // pixels), every quadrant picture misses more.
        NearestCase{"two modules", unite(box(0, 3, 0, 16), box(6, 8, 0, 16)), Blocks::all, "\u258D", false,
                    32},
        // A single stray pixel is better left out.
        NearestCase{"one pixel", box(2, 3, 5, 6), Blocks::all, " ", false, 1},
        // The console's halves: three or five columns at the left are the left half, one
        // column off; the right half is exact.
        NearestCase{"halves, module at the left", box(0, 3, 0, 16), Blocks::halves, "\u258C", false, 16},
        NearestCase{"halves, five columns", box(0, 5, 0, 16), Blocks::halves, "\u258C", false, 16},
        NearestCase{"halves, right half", box(4, 8, 0, 16), Blocks::halves, "\u2590", false, 0},
        // Without glyphs a cell is blank or, reversed, full: whichever is nearer.
        NearestCase{"no glyphs, 5 of 8 columns", box(0, 5, 0, 16), Blocks::none, " ", true, 48},
        NearestCase{"no glyphs, 3 of 8 columns", box(0, 3, 0, 16), Blocks::none, " ", false, 48},
        // The end of the last bar of a code, 11 rows of a module at pixels 2 to 4: blank and
        // the upper left quadrant are both 33 pixels off; the quadrant keeps the bar in sight.
        NearestCase{"end of a thin bar", box(2, 5, 0, 11), Blocks::all, "\u2598", false, 33},
        NearestCase{"no glyphs, half lit", box(0, 4, 0, 16), Blocks::none, " ", true, 64}),
    [](const auto& info) {
      std::string n = info.param.what;
      for (char& ch : n) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return n;
    });

// A screen in the show's graphics mode with page 0 drawn on and shown.
Screen graphicsScreen() {
  Screen s;
  s.openScreen();
  s.selectScreen(kGraphicsMode, 0, 0);
  s.setCursor(std::nullopt, std::nullopt, 0);
  return s;
}

TEST(PictureOfScreen, BarsBecomeBlocksInTheirCellsAndTextStaysText) {
  Screen s = graphicsScreen();
  // A code at column 3, row 2 as the show draws it: 3 x 91-pixel modules from (24, 32).
  const std::vector<int> modules = {1, 0, 1, 1, 0, 0, 1, 1, 1, 1};
  for (std::size_t i = 0; i < modules.size(); ++i) {
    int x = 24 + 3 * static_cast<int>(i);
    if (modules[i]) s.fillBox(x, 32, x + 2, 32 + 90, kWhite);
  }
  s.setCursor(9, 4, std::nullopt);
  s.writeText(utf8ToSjis("\uFF76\uFF6F\uFF8C\uFF9F") + "\x5C" + "168", false);

  CellFrame f;
  pictureOfScreen(s, Charset::utf8, Blocks::all, f);
  // Pixels 24..31 of rows 32..47: module 0 (24-26) lit, module 1 (27-29) dark, module 2 (30-32) lit.
  // Lit 0-2 and 6-7: the left three eighths is the nearest picture.
  EXPECT_EQ(frameCell(f, 3, 4).text(), "\u258D");
  // Pixels 32..39: module 2's last pixel, module 3 (33-35), modules 4 and 5 dark (36-41).
  // Lit 0-3: the left half.
  EXPECT_EQ(frameCell(f, 3, 5).text(), "\u258C");
  EXPECT_FALSE(frameCell(f, 3, 5).reverse);
  // Pixels 40..47: module 5 (40-41) dark, modules 6 to 9 (42-53) lit: lit from pixel 2 on.
  EXPECT_EQ(frameCell(f, 3, 6).text(), "\u258E");
  EXPECT_TRUE(frameCell(f, 3, 6).reverse);
  // The bars end at y = 122: rows 112..122 of the cell of row 8 are lit, 11 of 16.
  for (int column = 4; column <= 6; ++column) {
    EXPECT_NE(frameCell(f, 8, column).text(), " ") << column;
    EXPECT_TRUE(frameCell(f, 9, column).kind == CellKind::single);
  }
  EXPECT_TRUE(frameCell(f, 2, 4).blank());
  EXPECT_TRUE(frameCell(f, 3, 3).blank());
  EXPECT_TRUE(frameCell(f, 3, 8).blank());

  // The label: half-width katakana, the yen sign, digits, each one column and sure of its width.
  const std::vector<std::string> label = {"\uFF76", "\uFF6F", "\uFF8C", "\uFF9F", "\u00A5", "1", "6", "8"};
  for (std::size_t i = 0; i < label.size(); ++i) {
    const TermCell& cell = frameCell(f, 9, 4 + static_cast<int>(i));
    EXPECT_EQ(cell.text(), label[i]);
    EXPECT_FALSE(cell.widthUncertain) << label[i];
    EXPECT_EQ(cell.kind, CellKind::single);
  }
}

// The pixels a picture cell shows: a block element's, or the others when it is reversed.
CellPixels shownPixels(const TermCell& cell) {
  CellPixels p = blockPixels(cell.text());
  return cell.reverse ? CellPixels{~p.upper, ~p.lower} : p;
}

std::uint8_t pixelRow(const CellPixels& p, int y) {
  return static_cast<std::uint8_t>((y < 8 ? p.upper : p.lower) >> ((y % 8) * 8));
}

TEST(PictureOfScreen, EveryBarLooksTheSameAllTheWayDown) {
  const std::vector<std::string> codes = testing::catalogueCodes();
  ASSERT_EQ(codes.size(), 31U);
  struct Place {
    int column, row;
  };
  // The left edge, the middle and the right edge of the show's places; the top and bottom rows.
  constexpr std::array<Place, 3> kPlaces = {{{1, 2}, {20, 9}, {39, 15}}};
  for (Blocks blocks : {Blocks::all, Blocks::halves, Blocks::none}) {
    for (const std::string& code : codes) {
      for (Place at : kPlaces) {
        SCOPED_TRACE(code + " at column " + std::to_string(at.column) + ", row " + std::to_string(at.row) +
                     ", blocks " + std::to_string(static_cast<int>(blocks)));
        Screen s = testing::screenWithCode(code, at.column, at.row);
        CellFrame f;
        pictureOfScreen(s, Charset::utf8, blocks, f);
        // The 91 pixel rows of the bars fill five text rows and 11 rows of the sixth.
        const int top = testing::codeTopRow(at.row);
        const int bottom = top + 5;
        const int first = at.column + 1;
        const int last = at.column + (testing::codeModules(code) * 3 + 7) / 8;
        int lit = 0;
        int edge = -1;  // the pixel rows lit in the bottom text row of the bars, the same in all
        for (int c = first; c <= last; ++c) {
          const TermCell& full = frameCell(f, top, c);
          // A cell that the bars light in full is a reversed blank, never a glyph.
          if (testing::topLitInFull(s, top, c)) {
            EXPECT_EQ(full.text(), " ") << "column " << c;
            EXPECT_TRUE(full.reverse) << "column " << c;
          }
          for (int r = top + 1; r < bottom; ++r) {
            EXPECT_EQ(frameCell(f, r, c).text(), full.text()) << "row " << r << ", column " << c;
            EXPECT_EQ(frameCell(f, r, c).reverse, full.reverse) << "row " << r << ", column " << c;
          }
          // Every pixel row of a full row's picture is the same: bars run straight down.
          CellPixels through = shownPixels(full);
          for (int y = 1; y < kCellHeight; ++y) ASSERT_EQ(pixelRow(through, y), pixelRow(through, 0)) << c;
          if (pixelRow(through, 0) != 0) ++lit;
          // Where the bars end, the same columns, lit in a run from the cell's top: no blob.
          CellPixels end = shownPixels(frameCell(f, bottom, c));
          int endRows = 0;
          while (endRows < kCellHeight && pixelRow(end, endRows) != 0) ++endRows;
          for (int y = 0; y < kCellHeight; ++y) {
            EXPECT_EQ(pixelRow(end, y), y < endRows ? pixelRow(through, 0) : 0)
                << "the end of the bars in column " << c << ", pixel row " << y;
          }
          if (pixelRow(through, 0) != 0) {
            EXPECT_GE(endRows, 8) << "column " << c;
            if (edge < 0) edge = endRows;
            EXPECT_EQ(endRows, edge) << "the bars' lower edge is not straight at column " << c;
          }
          EXPECT_TRUE(frameCell(f, bottom + 1, c).blank()) << "column " << c;
        }
        for (const TermCell& cell : f) EXPECT_NE(cell.text(), "\u2588");
        if (blocks == Blocks::all) {
          EXPECT_GE(lit, (last - first + 1) / 2) << "most cells of a code hold some of its bars";
        }
        // Only the glyphs of the set: the console's font has the halves, other fonts none here.
        for (const TermCell& cell : f) {
          if (cell.kind != CellKind::single || cell.text() == " " || cell.text().size() != 3) continue;
          if (blocks == Blocks::none) ADD_FAILURE() << "a glyph without blocks: " << cell.text();
          if (blocks == Blocks::halves)
            EXPECT_NE(std::string_view("\u2580\u2584\u258C\u2590").find(cell.text()), std::string_view::npos)
                << cell.text();
        }
      }
    }
  }
}

TEST(BarBlock, TheEndOfABarTakesTheColumnsOfItsLengthAndNotAQuadrantOrAHorizontalBlock) {
  // The end of the last bar of a code, 11 rows of a module at pixels 2 to 4: drawn as the bar is
  // drawn above it, where nearestBlock alone picks the upper left quadrant.
  BlockPicture end = barBlock(box(2, 5, 0, 11), Blocks::all);
  BlockPicture through = barBlock(box(2, 5, 0, 16), Blocks::all);
  EXPECT_EQ(end.glyph, through.glyph);
  EXPECT_EQ(end.reverse, through.reverse);
  // A full-width end: the reversed blank of the full-width bar above it, its bottom five rows extra,
  // so that it ends where the narrower bars beside it end.
  BlockPicture wide = barBlock(box(0, 8, 0, 11), Blocks::all);
  EXPECT_EQ(wide.glyph, " ");
  EXPECT_TRUE(wide.reverse);
  EXPECT_EQ(wide.mismatches, 5 * 8);
  // A bar beginning inside the cell (its lower 12 rows) gets the same columns as well.
  BlockPicture start = barBlock(box(2, 5, 4, 16), Blocks::all);
  EXPECT_EQ(start.glyph, through.glyph);
  // Less than half the cell's height is left blank; pixels that are no bar get nearestBlock.
  EXPECT_EQ(barBlock(box(2, 5, 0, 5), Blocks::all).glyph, " ");
  const CellPixels checker = unite(box(0, 4, 0, 8), box(4, 8, 8, 16));
  EXPECT_EQ(barBlock(checker, Blocks::all).glyph, nearestBlock(checker, Blocks::all).glyph);
}

TEST(PictureOfScreen, TwoByteCharactersTakeTwoCellsAndAmbiguousOnesAreMarked) {
  Screen s;
  s.openScreen();
  s.setCursor(10, 21, std::nullopt);
  s.writeText(utf8ToSjis("\u3044\u3089\u3063\u3057\u3083\u3044\u307E\u305B\u2606"), true);  // the greeting
  CellFrame f;
  pictureOfScreen(s, Charset::utf8, Blocks::all, f);
  EXPECT_EQ(frameCell(f, 10, 21).text(), "\u3044");
  EXPECT_EQ(frameCell(f, 10, 21).kind, CellKind::lead);
  EXPECT_EQ(frameCell(f, 10, 22).kind, CellKind::trail);
  EXPECT_FALSE(frameCell(f, 10, 21).widthUncertain);
  // The white star is East Asian ambiguous: terminals draw it one or two columns wide.
  EXPECT_EQ(frameCell(f, 10, 37).text(), "\u2606");
  EXPECT_TRUE(frameCell(f, 10, 37).widthUncertain);
  EXPECT_TRUE(frameCell(f, 10, 39).blank());

  CellFrame ascii;
  pictureOfScreen(s, Charset::ascii, Blocks::none, ascii);
  EXPECT_EQ(frameCell(ascii, 10, 21).text(), "? ");
}

TEST(TextCell, AsciiShowsWhatItHasAndAQuestionMarkForTheRest) {
  EXPECT_EQ(textCell("A", Charset::ascii).text(), "A");
  EXPECT_EQ(textCell("\x5C", Charset::ascii).text(), "?");  // the yen sign is not ASCII's backslash
  EXPECT_EQ(textCell("\xB1", Charset::ascii).text(), "?");
  EXPECT_EQ(textCell("\x5C", Charset::utf8).text(), "\u00A5");
  EXPECT_EQ(textCell("\x7E", Charset::utf8).text(), "\u203E");
  EXPECT_TRUE(textCell("\x7E", Charset::utf8).widthUncertain);
  EXPECT_EQ(textCell("\x82\xA0", Charset::utf8).text(), "\u3042");
}

}  // namespace
}  // namespace regiscan::terminal
