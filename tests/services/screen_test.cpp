/*
 * Drives Screen through sequences of calls and reads the outcome back from its text cells, its two
 * graphics pages, the cursor and the version counter. Drawing and clearing act on the page
 * selected for drawing, which need not be the page shown, so the order of selectScreen and the
 * drawing calls decides what each test sees. Each test builds its own Screen, often with
 * graphicsScreen(), and the parameterised suites replay tables of steps on it. Rows and columns of
 * text count from 1, pixels from 0, and the edges of a box belong to it.
 */
#include "services/screen.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "services/numeric.h"

namespace regiscan {
namespace {

// "いらっしゃいませ☆" in Shift-JIS: nine two-byte characters, 18 columns.
const std::string kGreeting = "\x82\xA2\x82\xE7\x82\xC1\x82\xB5\x82\xE1\x82\xA2\x82\xDC\x82\xB9\x81\x99";

// Column c is byte c - 1, so substr(20, 18) reads columns 21 to 38.
std::string rowText(const Screen& s, int row) { return s.rowBytes(row); }

int litPixels(const Screen& s, int page) {
  int n = 0;
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x) n += s.pixel(page, x, y) != 0;
  return n;
}

// Page 0 is drawn on and page 1 is shown, so what the tests draw is out of view until the pages
// are swapped. The cursor stays visible, which the version cases with an empty before step rely
// on.
Screen graphicsScreen() {
  Screen s;
  s.openScreen();
  s.selectScreen(kGraphicsMode, 0, 1);
  return s;
}

TEST(Screen, ClearGraphicsWithTheDisplayOffChangesNothing) {
  Screen s;
  s.openScreen();
  s.setCursor(5, 7, std::nullopt);
  s.writeText("label", false);
  s.fillBox(0, 0, 9, 9, kWhite);
  auto before = s.version();
  // With the display on, this call would blank the page and row 25 and home the cursor. Here the
  // 10 by 10 box keeps its 100 pixels, and the cursor stays after the five letters written from
  // column 7, at column 12.
  s.clearGraphics();
  EXPECT_EQ(s.cursor().row, 5);
  EXPECT_EQ(s.cursor().column, 12);
  EXPECT_EQ(s.version(), before);
  EXPECT_EQ(litPixels(s, 0), 100);
  EXPECT_EQ(rowText(s, 5).substr(6, 5), "label");
}

// The version grows exactly when the monitor image may differ: a step that changes the image must
// raise it (or a live platform shows a stale picture); one that cannot may leave it.
struct VersionCase {
  const char* name;
  std::function<void(Screen&)> before, step;
  bool grows;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// VersionCase; without it a failing case is printed as raw bytes.
void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.name; }

// Page 0 shown, page 1 drawn on, the cursor hidden: the show's state during a pass.
void showState(Screen& s) {
  s.selectScreen(std::nullopt, 1, 0);
  s.setCursor(std::nullopt, std::nullopt, 0);
}

// Clearing blank text leaves the version alone with the cursor hidden and raises it with the
// cursor shown, so the cursor alone decides there. A bar on the hidden page does not count, but
// text does whichever page is shown, because it lies over both.
const VersionCase kVersionCases[] = {
    {"HiddenCursorMoves", showState, [](Screen& s) { s.setCursor(9, 20, std::nullopt); }, false},
    {"CursorShown", showState, [](Screen& s) { s.setCursor(std::nullopt, std::nullopt, 1); }, true},
    {"VisibleCursorMoves", [](Screen&) {}, [](Screen& s) { s.setCursor(9, 20, std::nullopt); }, true},
    {"CursorHidden", [](Screen&) {}, [](Screen& s) { s.setCursor(std::nullopt, std::nullopt, 0); }, true},
    {"ClearOfTheHiddenPage", showState, [](Screen& s) { s.clearGraphics(); }, false},
    {"ClearOfTheHiddenPageWithRow25Written",
     [](Screen& s) {
       // clearGraphics blanks row 25 as well as the page drawn on, and row 25 is in view, so
       // clearing the hidden page changes the image here.
       showState(s);
       s.setCursor(25, 1, std::nullopt);
       s.writeText("row 25", false);
     },
     [](Screen& s) { s.clearGraphics(); }, true},
    {"ClearOfTheShownPage",
     [](Screen& s) {
       s.selectScreen(std::nullopt, 0, 0);
       s.setCursor(std::nullopt, std::nullopt, 0);
       s.fillBox(0, 0, 9, 9, kWhite);
     },
     [](Screen& s) { s.clearGraphics(); }, true},
    {"ClearOfBlankText", showState, [](Screen& s) { s.clearText(); }, false},
    {"ClearOfText",
     [](Screen& s) {
       showState(s);
       s.setCursor(12, 3, std::nullopt);
       s.writeText("label", false);
     },
     [](Screen& s) { s.clearText(); }, true},
    {"ClearOfTextWithTheCursorShown", [](Screen&) {}, [](Screen& s) { s.clearText(); }, true},
    {"BarOnTheHiddenPage", showState, [](Screen& s) { s.fillBox(10, 10, 12, 100, kWhite); }, false},
    {"PagesSwapped", showState, [](Screen& s) { s.selectScreen(std::nullopt, 0, 1); }, true},
    {"TextWritten", showState, [](Screen& s) { s.writeText("x", false); }, true},
};

class VersionTest : public ::testing::TestWithParam<VersionCase> {};

TEST_P(VersionTest, GrowsWhenTheImageMayChange) {
  Screen s = graphicsScreen();
  GetParam().before(s);
  auto before = s.version();
  GetParam().step(s);
  // Tested in both directions: a case marked false also fails when the version grows without need.
  EXPECT_EQ(s.version() > before, GetParam().grows);
}

INSTANTIATE_TEST_SUITE_P(Screen, VersionTest, ::testing::ValuesIn(kVersionCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Screen, EachClearLeavesWhatItShould) {
  Screen s = graphicsScreen();
  s.setCursor(3, 1, std::nullopt);
  s.writeText("top", false);
  s.setCursor(25, 1, std::nullopt);
  s.writeText("bottom", false);
  s.fillBox(0, 0, 9, 9, kWhite);  // page 0, drawn on
  s.selectScreen(std::nullopt, 1, 0);
  s.fillBox(0, 0, 4, 4, kWhite);  // page 1

  // clearGraphics: the page drawn on and row 25 only, cursor home, rows 1 to 24 kept.
  s.clearGraphics();
  EXPECT_EQ(litPixels(s, 1), 0);
  EXPECT_EQ(litPixels(s, 0), 100);
  EXPECT_EQ(rowText(s, 3).substr(0, 3), "top");
  EXPECT_EQ(rowText(s, 25), std::string(80, ' '));
  EXPECT_EQ(s.cursor().row, 1);
  EXPECT_EQ(s.cursor().column, 1);

  // clearText: rows 1 to 24, both pages kept.
  s.setCursor(25, 1, std::nullopt);
  s.writeText("bottom", false);
  s.clearText();
  EXPECT_EQ(rowText(s, 3), std::string(80, ' '));
  EXPECT_EQ(rowText(s, 25).substr(0, 6), "bottom");
  EXPECT_EQ(litPixels(s, 0), 100);

  // clearAll: text, row 25 and the page drawn on.
  s.selectScreen(std::nullopt, 0, 0);
  s.clearAll();
  EXPECT_EQ(rowText(s, 25), std::string(80, ' '));
  EXPECT_EQ(litPixels(s, 0), 0);
}

TEST(Screen, GreetingTakesColumns21To38AndEndsTheLine) {
  Screen s;
  s.openScreen();
  s.clearAll();
  s.setCursor(10, 21, std::nullopt);
  // Nine two-byte characters fill columns 21 to 38. Row 10 is not the last of the scrolling rows,
  // so the line end only moves the cursor to column 1 of row 11.
  s.writeText(kGreeting, true);
  EXPECT_EQ(rowText(s, 10).substr(20, 18), kGreeting);
  EXPECT_EQ(s.cell(10, 21).kind, CellKind::lead);
  EXPECT_EQ(s.cell(10, 22).kind, CellKind::trail);
  EXPECT_EQ(s.cell(10, 39).code, ' ');
  EXPECT_EQ(s.cursor().row, 11);
  EXPECT_EQ(s.cursor().column, 1);
}

TEST(Screen, NoticeOnRow24WithoutLineEndDoesNotScroll) {
  Screen s = graphicsScreen();
  s.setCursor(1, 1, std::nullopt);
  s.writeText("first", false);
  s.setCursor(24, 1, std::nullopt);
  s.writeText(std::string(78, 'n'), false);
  EXPECT_EQ(s.cursor().row, 24);
  EXPECT_EQ(s.cursor().column, 79);
  EXPECT_EQ(rowText(s, 1).substr(0, 5), "first");
  s.setCursor(1, 1, std::nullopt);
  s.writeText(std::string(78, 'm'), true);
  EXPECT_EQ(s.cursor().row, 2);
  EXPECT_EQ(s.cursor().column, 1);
}

TEST(Screen, LineEndOnRow24ScrollsRows1To24Only) {
  Screen s = graphicsScreen();
  s.setCursor(1, 1, std::nullopt);
  s.writeText("one", false);
  s.setCursor(2, 1, std::nullopt);
  s.writeText("two", false);
  s.setCursor(25, 1, std::nullopt);
  s.writeText("bottom", false);
  s.setCursor(24, 1, std::nullopt);
  // The line end moves rows 2 to 24 up by one: "one" is lost, "last" lands on row 23, row 24 turns
  // blank and the cursor stays there. Row 25 is outside the scrolled rows.
  s.writeText("last", true);
  EXPECT_EQ(rowText(s, 1).substr(0, 3), "two");
  EXPECT_EQ(rowText(s, 23).substr(0, 4), "last");
  EXPECT_EQ(rowText(s, 24), std::string(80, ' '));
  EXPECT_EQ(rowText(s, 25).substr(0, 6), "bottom");
  EXPECT_EQ(s.cursor().row, 24);
  EXPECT_EQ(s.cursor().column, 1);
}

// Writes at given cells, then what the row holds from column 4 to 8.
struct HalfCase {
  const char* name;
  struct Write {
    int row, column;
    const char* text;
    bool endLine;
  };
  // Carried out in order. An empty text with endLine set on row 24 writes nothing and scrolls, so
  // a character put on row 24 is met on row 23 by the next write, while one on row 25 stays.
  std::vector<Write> writes;
  int row;
  const char* columns4To8;
};

// "ア" (0x83 0x41) written at column 5 takes columns 5 and 6; overwriting either half blanks the
// other, wherever the character has moved to since (scrolling) and on the bottom row too.
const HalfCase kHalfCases[] = {
    {"OverTheSecondHalf", {{3, 5, "\x83\x41", false}, {3, 6, "x", false}}, 3, "  x  "},
    {"OverTheFirstHalf", {{3, 5, "\x83\x41", false}, {3, 5, "x", false}}, 3, " x   "},
    {"RunOverBothHalves", {{3, 5, "\x83\x41", false}, {3, 4, "xyz", false}}, 3, "xyz  "},
    {"AfterAScroll", {{24, 5, "\x83\x41", false}, {24, 10, "", true}, {23, 6, "x", false}}, 23, "  x  "},
    {"MovedToTheTopRow", {{2, 5, "\x83\x41", false}, {24, 1, "", true}, {1, 5, "x", false}}, 1, " x   "},
    {"OnTheBottomRow", {{25, 5, "\x83\x41", false}, {24, 1, "", true}, {25, 6, "x", false}}, 25, "  x  "},
    {"MovedUpOneRow", {{3, 5, "\x83\x41", false}, {24, 1, "", true}, {2, 6, "x", false}}, 2, "  x  "},
};

void PrintTo(const HalfCase& c, std::ostream* os) { *os << c.name; }

class TwoByteHalves : public ::testing::TestWithParam<HalfCase> {};

TEST_P(TwoByteHalves, OverwritingOneHalfBlanksTheOther) {
  Screen s = graphicsScreen();
  s.clearText();
  for (const auto& w : GetParam().writes) {
    s.setCursor(w.row, w.column, std::nullopt);
    s.writeText(w.text, w.endLine);
  }
  EXPECT_EQ(rowText(s, GetParam().row).substr(3, 5), GetParam().columns4To8);
  // The blanked half must become an ordinary single cell too. After x lands on column 6, a lead
  // left at column 5 would claim a trail that is gone.
  for (int c = 4; c <= 8; ++c) EXPECT_EQ(s.cell(GetParam().row, c).kind, CellKind::single) << "column " << c;
}

INSTANTIATE_TEST_SUITE_P(Screen, TwoByteHalves, ::testing::ValuesIn(kHalfCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Screen, ATwoByteCharacterMovesUpWithTheScrollIntact) {
  Screen s = graphicsScreen();
  s.setCursor(24, 5, std::nullopt);
  s.writeText("\x83\x41", true);
  EXPECT_EQ(rowText(s, 23).substr(4, 2), "\x83\x41");
  EXPECT_EQ(s.cell(23, 5).kind, CellKind::lead);
  EXPECT_EQ(s.cell(23, 6).kind, CellKind::trail);
  EXPECT_EQ(rowText(s, 24), std::string(80, ' '));
}

// Every pixel outside a page's inked box is black, whatever was drawn and cleared before.
TEST(Screen, EveryLitPixelLiesInTheInkedBox) {
  struct Step {
    int x1, y1, x2, y2, colour;  // a box, or colour -1 for a clearing of the page
  };
  const std::vector<std::vector<Step>> cases = {
      {},
      {{10, 20, 12, 110, kWhite}},
      {{630, 390, 700, 500, 2}, {-5, -5, 3, 3, 4}},
      {{100, 100, 200, 200, kWhite}, {-1, 0, 0, 0, -1}, {300, 10, 302, 100, kWhite}},
      {{100, 100, 200, 200, kWhite}, {100, 100, 200, 200, kBlack}, {50, 60, 50, 60, 9}},
      {{100, 100, 200, 200, kWhite}, {-1, 0, 0, 0, -1}},
  };
  for (std::size_t n = 0; n < cases.size(); ++n) {
    Screen s = graphicsScreen();
    for (const Step& step : cases[n]) {
      if (step.colour < 0) {
        s.clearGraphics();
      } else {
        s.fillBox(step.x1, step.y1, step.x2, step.y2, step.colour);
      }
    }
    Screen::PixelBox box = s.inkedBox(0);
    int lit = 0;
    for (int y = 0; y < kScreenHeight; ++y) {
      for (int x = 0; x < kScreenWidth; ++x) {
        if (s.pixel(0, x, y) == kBlack) continue;
        ++lit;
        EXPECT_TRUE(x >= box.x1 && x <= box.x2 && y >= box.y1 && y <= box.y2)
            << "case " << n << " at " << x << "," << y;
      }
    }
    // The box may be larger than what is lit: after the black box painted over the white one, only
    // containment is asked. Where nothing is lit, on the untouched page and on the page cleared
    // last, it must be empty, which is written as x2 below x1.
    if (lit == 0) {
      EXPECT_LT(box.x2, box.x1) << "case " << n;
    }
  }
}

TEST(Screen, TextThatDoesNotFitWrapsToTheNextRow) {
  Screen s = graphicsScreen();
  s.setCursor(5, 79, std::nullopt);
  s.writeText("ab", false);  // b fills column 80
  // The wrap waits for the next character, so a text that exactly fills a row does not touch the
  // next one. Column 81 is a resting place that setCursor itself refuses.
  EXPECT_EQ(s.cursor().column, 81);
  s.writeText("c", false);  // beyond column 80: next row
  EXPECT_EQ(s.cell(6, 1).code, 'c');
  s.setCursor(7, 80, std::nullopt);
  s.writeText(kGreeting.substr(0, 2), false);  // a two-byte character in column 80 moves on
  // The character would need columns 80 and 81, so both bytes go to columns 1 and 2 of row 8 and
  // the cursor ends at column 3.
  EXPECT_EQ(s.cell(8, 1).kind, CellKind::lead);
  EXPECT_EQ(s.cursor().row, 8);
  EXPECT_EQ(s.cursor().column, 3);
}

TEST(Screen, LabelAtColumn40EndsInColumn59) {
  Screen s = graphicsScreen();
  s.setCursor(9, 40, 0);
  s.writeText(std::string(20, 'x'), false);
  EXPECT_EQ(s.cell(9, 59).code, 'x');
  EXPECT_EQ(s.cell(9, 60).code, ' ');
  EXPECT_EQ(s.cursor().column, 60);
  EXPECT_FALSE(s.cursor().visible);
}

struct BoxCase {
  int x1, y1, x2, y2;
  int left, top, right, bottom;  // expected lit box, or left > right for none
};

class FillBox : public ::testing::TestWithParam<BoxCase> {};

TEST_P(FillBox, ColoursExactlyTheBoxClippedToTheScreen) {
  const BoxCase& c = GetParam();
  Screen s = graphicsScreen();
  s.fillBox(c.x1, c.y1, c.x2, c.y2, kWhite);
  // Both edges belong to the box: 8 to 10 by 32 to 122 gives 3 * 91 = 273 pixels. A left beyond
  // right, as in 1, 0, 0, 0, means that nothing is expected.
  int expected = c.left > c.right ? 0 : (c.right - c.left + 1) * (c.bottom - c.top + 1);
  EXPECT_EQ(litPixels(s, 0), expected);
  EXPECT_EQ(litPixels(s, 1), 0);
  if (expected > 0) {
    EXPECT_EQ(s.pixel(0, c.left, c.top), kWhite);
    EXPECT_EQ(s.pixel(0, c.right, c.bottom), kWhite);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FillBox,
                         ::testing::Values(BoxCase{8, 32, 10, 122, 8, 32, 10, 122},  // one bar module
                                           BoxCase{10, 122, 8, 32, 8, 32, 10, 122},  // corners swapped
                                           BoxCase{-5, -5, 2, 3, 0, 0, 2, 3},        // cut at the top left
                                           BoxCase{630, 390, 700, 500, 630, 390, 639, 399},
                                           BoxCase{640, 0, 700, 10, 1, 0, 0, 0},  // wholly outside
                                           BoxCase{-10, 0, -1, 10, 1, 0, 0, 0}));

TEST(Screen, PageSwapShowsWhatWasDrawnAndKeepsTheOtherPage) {
  Screen s = graphicsScreen();  // draw 0, show 1
  s.fillBox(0, 0, 9, 9, kWhite);
  // The second argument is the page drawn on, the third the page shown. Swapping them exchanges
  // the roles and leaves the contents, so page 0 must still hold its 100 pixels.
  s.selectScreen(std::nullopt, 1, 0);
  EXPECT_EQ(s.showPage(), 0);
  EXPECT_EQ(s.drawPage(), 1);
  EXPECT_EQ(litPixels(s, 0), 100);
  s.fillBox(20, 20, 21, 21, kWhite);
  s.selectScreen(std::nullopt, 0, 1);
  EXPECT_EQ(litPixels(s, 1), 4);
  EXPECT_EQ(litPixels(s, 0), 100);
  // A draw page alone also shows that page.
  s.selectScreen(std::nullopt, 1, std::nullopt);
  EXPECT_EQ(s.showPage(), 1);
}

TEST(Screen, FirstModeSelectionClearsBothPagesAndKeepsTheText) {
  Screen s;
  s.openScreen();
  s.fillBox(0, 0, 9, 9, kWhite);
  s.setCursor(10, 21, std::nullopt);
  s.writeText(kGreeting, true);
  // Naming the mode for the first time turns the display on and blanks what was drawn while it was
  // off. Later calls that pass no mode keep the pages, as the swap test needs.
  s.selectScreen(kGraphicsMode, 0, 1);
  EXPECT_TRUE(s.graphicsOn());
  EXPECT_EQ(litPixels(s, 0), 0);
  EXPECT_EQ(rowText(s, 10).substr(20, 18), kGreeting);
  EXPECT_EQ(s.cursor().row, 11);
}

TEST(Screen, CloseScreenKeepsTheTextAndShowsTheCursor) {
  Screen s = graphicsScreen();
  s.setCursor(10, 13, 0);
  s.writeText("bill", true);
  s.fillBox(0, 0, 9, 9, kWhite);
  s.setCursor(23, 1, std::nullopt);
  s.closeScreen();
  EXPECT_FALSE(s.graphicsOn());
  EXPECT_TRUE(s.cursor().visible);
  EXPECT_EQ(s.cursor().row, 23);
  EXPECT_EQ(rowText(s, 10).substr(12, 4), "bill");
  EXPECT_EQ(litPixels(s, 0), 0);
}

TEST(Screen, ArgumentsOutOfRangeAreIllegalFunctionCalls) {
  Screen s = graphicsScreen();
  auto illegal = [](auto&& call) {
    try {
      call();
    } catch (const FatalError& e) {
      // FatalError carries other messages too, such as Overflow, so the type alone is not enough.
      return std::string(e.what()) == kIllegalFunctionCall;
    }
    return false;
  };
  EXPECT_TRUE(illegal([&] { s.setCursor(0, 1, std::nullopt); }));
  EXPECT_TRUE(illegal([&] { s.setCursor(26, 1, std::nullopt); }));
  EXPECT_TRUE(illegal([&] { s.setCursor(1, 0, std::nullopt); }));
  EXPECT_TRUE(illegal([&] { s.setCursor(1, 81, std::nullopt); }));
  EXPECT_TRUE(illegal([&] { s.setCursor(std::nullopt, std::nullopt, 2); }));
  EXPECT_TRUE(illegal([&] { s.selectScreen(3, std::nullopt, std::nullopt); }));
  EXPECT_TRUE(illegal([&] { s.selectScreen(std::nullopt, 2, std::nullopt); }));
  EXPECT_TRUE(illegal([&] { s.selectScreen(std::nullopt, 0, -1); }));
  // The highest row and column still pass, which together with the refusals above fixes the upper
  // limits at 25 and 80.
  EXPECT_NO_THROW(s.setCursor(25, 80, 1));
}

// What a text leaves from `column` of `row` on: the bytes and a kind for each cell (s single,
// l lead, t trail).
struct CellsAt {
  int row, column;
  std::string codes;
  std::string kinds;
};

struct TextCase {
  const char* name;
  int row, column;
  std::string text;
  bool endLine;
  std::vector<CellsAt> expected;
  int cursorRow, cursorColumn;
};

class WrittenText : public ::testing::TestWithParam<TextCase> {};

// Where the bytes of a text go: the pairs a lead byte begins, kept whole across a row's end, and
// the rows a long text fills and scrolls; the same written as bytes and as a prepared text.
TEST_P(WrittenText, FillsTheCellsItShould) {
  const TextCase& c = GetParam();
  for (bool prepared : {false, true}) {
    Screen s = graphicsScreen();
    s.setCursor(c.row, c.column, 0);
    if (prepared) {
      s.writeText(CellText(c.text), c.endLine);
    } else {
      s.writeText(c.text, c.endLine);
    }
    for (const CellsAt& at : c.expected) {
      std::string kinds;
      for (std::size_t i = 0; i < at.kinds.size(); ++i) {
        CellKind k = s.cell(at.row, at.column + static_cast<int>(i)).kind;
        kinds += k == CellKind::lead ? 'l' : k == CellKind::trail ? 't' : 's';
      }
      EXPECT_EQ(rowText(s, at.row).substr(static_cast<std::size_t>(at.column - 1), at.codes.size()), at.codes)
          << c.name << ", row " << at.row;
      EXPECT_EQ(kinds, at.kinds) << c.name << ", row " << at.row;
    }
    EXPECT_EQ(s.cursor().row, c.cursorRow) << c.name;
    EXPECT_EQ(s.cursor().column, c.cursorColumn) << c.name;
  }
}

// In a run of three 0x82 bytes the first takes the second as its trail, and the third, with
// nothing after it, stays single. In the row 24 case 11 of the 30 letters fill columns 70 to 80,
// the wrap scrolls them to row 23, the other 19 go on row 24, and the line end scrolls again. So
// rows 22 and 23 hold the text, row 24 is blank and the cursor is at its column 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, WrittenText,
    ::testing::Values(
        TextCase{"pair cut by the row end moves whole",
                 5,
                 78,
                 "ab\x83\x41",
                 false,
                 {{5, 78, "ab ", "sss"}, {6, 1, "\x83\x41", "lt"}},
                 6,
                 3},
        TextCase{"lone lead byte at the end", 5, 1, "ab\x82", false, {{5, 1, "ab\x82 ", "ssss"}}, 5, 4},
        TextCase{"lead byte after a lead byte",
                 5,
                 1,
                 "\x82\x82\x82",
                 false,
                 {{5, 1, "\x82\x82\x82 ", "ltss"}},
                 5,
                 4},
        TextCase{"longer than a row",
                 2,
                 1,
                 std::string(100, 'w'),
                 false,
                 {{2, 1, std::string(80, 'w'), std::string(80, 's')},
                  {3, 1, std::string(20, 'w') + " ", std::string(21, 's')}},
                 3,
                 21},
        TextCase{"row 24 wraps, scrolls and ends the line",
                 24,
                 70,
                 std::string(30, 'q'),
                 true,
                 {{22, 69, " " + std::string(11, 'q'), std::string(12, 's')},
                  {23, 1, std::string(19, 'q') + " ", std::string(20, 's')},
                  {24, 1, std::string(80, ' '), std::string(80, 's')}},
                 24,
                 1}),
    [](const ::testing::TestParamInfo<TextCase>& info) {
      std::string name;
      // GoogleTest names may not hold spaces or punctuation, so these become underscores, and the
      // names must stay distinct afterwards. The cast matters because isalnum is undefined for a
      // negative char.
      for (char ch : std::string(info.param.name))
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return name;
    });

struct StrokeCase {
  const char* name;
  // The strokes share the left origin, the width and the lines from top to bottom, both included;
  // each offset is added to left.
  int left, top, bottom, width;
  std::vector<std::int16_t> offsets;
};

class FillStrokes : public ::testing::TestWithParam<StrokeCase> {};

// A row of strokes colours the page exactly as a box for each in turn, on and off the screen.
TEST_P(FillStrokes, ColoursWhatABoxForEachColours) {
  const StrokeCase& c = GetParam();
  std::vector<Stroke> strokes;
  for (std::int16_t o : c.offsets) strokes.push_back(Stroke{o, 1});
  Screen boxes = graphicsScreen();
  Screen row = graphicsScreen();
  for (Screen* s : {&boxes, &row}) s->fillBox(0, 0, 639, 399, 2);  // a page that had been drawn on
  // Both pages get the same history, so a difference found below can come only from the two ways
  // of drawing.
  for (Screen* s : {&boxes, &row}) s->clearGraphics();
  // The right edge is included, hence the - 1. With a width of 0 it falls one column left of the
  // left edge, and in the case with bottom above top the lines are reversed; fillStrokes must then
  // colour just what fillBox does for such corners.
  for (const Stroke& st : strokes)
    boxes.fillBox(c.left + st.offset, c.top, c.left + st.offset + c.width - 1, c.bottom, kWhite);
  row.fillStrokes(c.left, c.top, c.bottom, c.width, strokes, kWhite);
  ASSERT_EQ(std::memcmp(row.page(0), boxes.page(0), static_cast<std::size_t>(kScreenWidth) * kScreenHeight),
            0)
      << c.name;
  // The recorded box must agree too, not only the pixels, so fillStrokes has to extend it just as
  // the separate boxes do.
  const Screen::PixelBox a = row.inkedBox(0), b = boxes.inkedBox(0);
  EXPECT_EQ(std::tie(a.x1, a.y1, a.x2, a.y2), std::tie(b.x1, b.y1, b.x2, b.y2)) << c.name;
}

std::vector<std::int16_t> manyOffsets(int n) {
  std::vector<std::int16_t> v;
  // 7 and 600 share no factor, so the first 600 offsets are all different and cover 0 to 599 out
  // of order; after that they repeat. The remainder keeps each one within 16 bits.
  for (int i = 0; i < n; ++i) v.push_back(static_cast<std::int16_t>((i * 7) % 600));
  return v;
}

// With left -10 and width 3, offset 0 gives columns -10 to -8 and offset 6 gives -4 to -2, both
// off the screen, while offset 12 gives 2 to 4. With left 630 the last stroke starts at 642 and
// vanishes. Repeated and negative offsets are allowed too: 100 - 30 starts at column 70.
INSTANTIATE_TEST_SUITE_P(
    Cases, FillStrokes,
    ::testing::Values(StrokeCase{"a code", 8, 32, 122, 3, {0, 6, 12, 15, 24, 282}},
                      StrokeCase{"off the left", -10, 32, 122, 3, {0, 6, 12}},
                      StrokeCase{"off the right", 630, 32, 122, 3, {0, 6, 12}},
                      StrokeCase{"off the top", 8, -20, 10, 3, {0, 6}},
                      StrokeCase{"off the bottom", 8, 390, 420, 3, {0, 6}},
                      StrokeCase{"bottom above top", 8, 50, 40, 3, {0, 6}},
                      StrokeCase{"no width", 8, 32, 122, 0, {0, 6}},
                      StrokeCase{"offsets in any order", 100, 0, 399, 2, {40, -30, 7, 7}},
                      StrokeCase{"more than a page keeps unpainted", 0, 10, 20, 3, manyOffsets(5000)},
                      StrokeCase{"none", 8, 32, 122, 3, {}}),
    [](const ::testing::TestParamInfo<StrokeCase>& info) {
      std::string name;
      for (char ch : std::string(info.param.name))
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return name;
    });

TEST(Screen, StrokesInAnIllegalColourAreAnIllegalFunctionCall) {
  Screen s = graphicsScreen();
  const Stroke one[] = {{0, 0}};
  // The place and size are valid, so the colour alone is at fault.
  EXPECT_THROW(s.fillStrokes(8, 32, 122, 3, one, 16), FatalError);
  EXPECT_NO_THROW(s.fillStrokes(8, 32, 122, 3, {}, 16));  // no box, no call
}

}  // namespace
}  // namespace regiscan
