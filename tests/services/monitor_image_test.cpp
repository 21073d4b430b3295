#include "services/monitor_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "services/screen.h"
#include "tests/support/iconv_text.h"

namespace regiscan {
namespace {

// UTF-8 text in another encoding, by the C library's iconv.
std::string convert(const std::string& utf8, const char* to) {
  std::optional<std::string> out = testing::IconvText(to, "UTF-8")(utf8);
  if (!out) throw std::runtime_error("iconv failed on " + utf8);
  return *out;
}

std::string sjis(const std::string& utf8) { return convert(utf8, "CP932"); }

const std::string kGreeting = "いらっしゃいませ☆";

struct Pixel {
  std::uint8_t r, g, b;
  bool operator==(const Pixel&) const = default;
};

constexpr Pixel kWhitePixel{255, 255, 255};
constexpr Pixel kBlackPixel{0, 0, 0};

Pixel at(const MonitorImage& image, int x, int y) {
  const std::uint8_t* p = image.data() + (static_cast<std::size_t>(y) * kScreenWidth + x) * 3;
  return {p[0], p[1], p[2]};
}

MonitorImage compose(const Screen& screen, bool cursorLit = false) {
  MonitorImage image;
  composeMonitorImage(screen, cursorLit, image);
  return image;
}

// A screen just opened, blank, cursor hidden, graphics display off.
Screen blankScreen() {
  Screen screen;
  screen.openScreen();
  screen.clearAll();
  screen.setCursor(std::nullopt, std::nullopt, 0);
  return screen;
}

// Whether the glyph of the greeting, written at row 10, column 21, lights pixel (x, y).
bool greetingLights(const std::string& text, int x, int y) {
  if (x < 160 || x > 303 || y < 144 || y > 159) return false;
  auto i = static_cast<std::size_t>((x - 160) / 16);
  const auto& glyph =
      fullWidthGlyph(static_cast<std::uint8_t>(text[2 * i]), static_cast<std::uint8_t>(text[2 * i + 1]));
  return (glyph[static_cast<std::size_t>(y - 144)] >> (15 - (x - 160) % 16)) & 1U;
}

// The glyphs of a BDF file that the build made from the installed font, keyed by ENCODING. Every
// glyph of these fonts has a 16-row bitmap that fills its cell, so the rows are read as they stand.
std::map<long, std::vector<unsigned>> bdfGlyphs(const std::string& name) {
  std::ifstream in(std::string(REGISCAN_BINARY_DIR) + "/services/font/" + name + ".bdf");
  if (!in) throw std::runtime_error("no BDF for " + name);
  std::map<long, std::vector<unsigned>> glyphs;
  std::string line;
  long code = -1;
  while (std::getline(in, line)) {
    if (line.rfind("ENCODING ", 0) == 0) code = std::stol(line.substr(9));
    if (line == "BITMAP") {
      std::vector<unsigned> rows;
      for (int r = 0; r < 16 && std::getline(in, line); ++r) rows.push_back(std::stoul(line, nullptr, 16));
      glyphs[code] = rows;
    }
  }
  return glyphs;
}

// --- the font ---

// Characters spread over the JIS table: both halves of a lead byte's range, trail bytes below 0x7F,
// from 0x80 to 0x9E and from 0x9F, and lead bytes from 0xE0.
class FullWidthGlyph : public ::testing::TestWithParam<const char*> {};

TEST_P(FullWidthGlyph, IsTheFontsGlyphAtTheCharactersJisCode) {
  static const auto font = bdfGlyphs("shnmk16");
  std::string s = sjis(GetParam());
  std::string euc = convert(GetParam(), "EUC-JP");
  ASSERT_EQ(s.size(), 2U);
  ASSERT_EQ(euc.size(), 2U);
  // EUC-JP is the JIS code with the top bit of each byte set.
  long jis = (static_cast<unsigned char>(euc[0]) & 0x7F) * 256 + (static_cast<unsigned char>(euc[1]) & 0x7F);
  ASSERT_TRUE(font.count(jis)) << std::hex << jis;
  const auto& glyph = fullWidthGlyph(static_cast<std::uint8_t>(s[0]), static_cast<std::uint8_t>(s[1]));
  const auto& expected = font.at(jis);
  int lit = 0;
  for (int r = 0; r < 16; ++r) {
    EXPECT_EQ(glyph[static_cast<std::size_t>(r)], expected[static_cast<std::size_t>(r)]) << "row " << r;
    lit += __builtin_popcount(glyph[static_cast<std::size_t>(r)]);
  }
  EXPECT_GT(lit, 0);
}

INSTANTIATE_TEST_SUITE_P(Characters, FullWidthGlyph,
                         ::testing::Values("い", "☆", "ー", "ア", "漢", "世", "￥", "漾", "鬱", "熙"));

TEST(FullWidthGlyphTest, PairsOutsideTheJisTableAreBlank) {
  const std::array<std::array<std::uint8_t, 2>, 5> pairs = {{
      {0xF0, 0x40},  // user-defined rows beyond row 94
      {0x81, 0x7F},  // 0x7F is no trail byte
      {0x81, 0x3F},  // below the trail range
      {0x81, 0xFD},  // above the trail range
      {0x41, 0x41},  // not a lead byte
  }};
  for (const auto& p : pairs) {
    const auto& glyph = fullWidthGlyph(p[0], p[1]);
    for (auto row : glyph) EXPECT_EQ(row, 0) << std::hex << int(p[0]) << int(p[1]);
  }
}

struct HalfWidthCase {
  std::uint8_t code;
  long encoding;  // where the JIS X 0201 font holds it
};

class HalfWidthGlyph : public ::testing::TestWithParam<HalfWidthCase> {};

TEST_P(HalfWidthGlyph, IsTheFontsGlyphAtTheOneByteCode) {
  static const auto font = bdfGlyphs("shnm8x16r");
  const auto& glyph = halfWidthGlyph(GetParam().code);
  const auto& expected = font.at(GetParam().encoding);
  for (int r = 0; r < 16; ++r) {
    EXPECT_EQ(glyph[static_cast<std::size_t>(r)], expected[static_cast<std::size_t>(r)]) << "row " << r;
  }
}

INSTANTIATE_TEST_SUITE_P(Codes, HalfWidthGlyph,
                         ::testing::Values(HalfWidthCase{'A', 0x41}, HalfWidthCase{'0', 0x30},
                                           HalfWidthCase{0x5C, 0x5C}, HalfWidthCase{0xB1, 0xB1},
                                           HalfWidthCase{0xDF, 0xDF}));

int longestRun(unsigned bits) {
  int best = 0;
  for (int run = 0; bits != 0; bits >>= 1) {
    run = (bits & 1U) ? run + 1 : 0;
    best = std::max(best, run);
  }
  return best;
}

TEST(HalfWidthGlyphTest, YenSignAndOverlineReplaceBackslashAndTilde) {
  // A backslash or a tilde lights at most a few neighbouring pixels in any row; the yen sign has
  // horizontal strokes and the overline is one stroke at the top with nothing under it.
  const auto& yen = halfWidthGlyph(0x5C);
  int strokes = 0;
  for (auto row : yen) strokes += longestRun(row) >= 5 ? 1 : 0;
  EXPECT_GE(strokes, 1);
  // The yen sign is mirror-symmetric about one vertical axis; the rows of a backslash lie at
  // different places, so no axis serves them all.
  bool symmetric = false;
  for (int twiceAxis = 0; twiceAxis <= 14 && !symmetric; ++twiceAxis) {
    symmetric = true;
    for (auto row : yen) {
      for (int x = 0; x < 8; ++x) {
        int mirror = twiceAxis - x;
        bool here = (row >> (7 - x)) & 1U;
        bool there = mirror >= 0 && mirror < 8 && ((row >> (7 - mirror)) & 1U);
        if (here != there) symmetric = false;
      }
    }
  }
  EXPECT_TRUE(symmetric);

  const auto& overline = halfWidthGlyph(0x7E);
  int topStroke = 0;
  for (int r = 0; r < 4; ++r)
    topStroke = std::max(topStroke, longestRun(overline[static_cast<std::size_t>(r)]));
  EXPECT_GE(topStroke, 6);
  for (int r = 4; r < 16; ++r) EXPECT_EQ(overline[static_cast<std::size_t>(r)], 0) << "row " << r;
}

// --- the composed image ---

TEST(MonitorImageTest, GreetingLightsOnlyItsOwnEighteenCells) {
  Screen screen = blankScreen();
  screen.setCursor(10, 21, std::nullopt);
  std::string text = sjis(kGreeting);
  ASSERT_EQ(text.size(), 18U);
  screen.writeText(text, true);
  MonitorImage image = compose(screen);
  ASSERT_EQ(image.size(), static_cast<std::size_t>(kMonitorBytes));

  std::array<int, 9> litPerCharacter{};
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      Pixel p = at(image, x, y);
      bool inside = x >= 160 && x <= 303 && y >= 144 && y <= 159;
      if (!inside) {
        ASSERT_EQ(p, kBlackPixel) << x << "," << y;
        continue;
      }
      ASSERT_TRUE(p == kBlackPixel || p == kWhitePixel) << x << "," << y;
      if (p == kWhitePixel) ++litPerCharacter[static_cast<std::size_t>((x - 160) / 16)];
    }
  }
  for (int i = 0; i < 9; ++i) EXPECT_GT(litPerCharacter[static_cast<std::size_t>(i)], 0) << "character " << i;

  // Each character shows its own glyph over its two cells, leftmost bit at the cell's left edge.
  for (int y = 144; y < 160; ++y) {
    for (int x = 160; x < 304; ++x) {
      ASSERT_EQ(at(image, x, y), greetingLights(text, x, y) ? kWhitePixel : kBlackPixel) << x << "," << y;
    }
  }
}

TEST(MonitorImageTest, OneByteCodesDrawTheirGlyphsInTheirCells) {
  Screen screen = blankScreen();
  screen.setCursor(25, 80, std::nullopt);
  screen.writeText("\x5C", false);  // the bottom right cell
  screen.setCursor(1, 1, std::nullopt);
  screen.writeText("\xB1", false);  // half-width katakana a
  MonitorImage image = compose(screen);
  struct Placed {
    std::uint8_t code;
    int left, top;
  };
  for (Placed c : {Placed{0x5C, 632, 384}, Placed{0xB1, 0, 0}}) {
    const auto& glyph = halfWidthGlyph(c.code);
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 8; ++x) {
        bool bit = (glyph[static_cast<std::size_t>(y)] >> (7 - x)) & 1U;
        EXPECT_EQ(at(image, c.left + x, c.top + y), bit ? kWhitePixel : kBlackPixel) << int(c.code);
      }
    }
  }
}

// The colours 0 to 7 at full intensity: black, blue, red, magenta, green, cyan, yellow, white.
constexpr std::array<Pixel, 8> kFullIntensity = {{
    {0, 0, 0},
    {0, 0, 255},
    {255, 0, 0},
    {255, 0, 255},
    {0, 255, 0},
    {0, 255, 255},
    {255, 255, 0},
    {255, 255, 255},
}};

class TextOverGraphics : public ::testing::TestWithParam<int> {};

TEST_P(TextOverGraphics, GraphicsShowAroundTheGlyphs) {
  int colour = GetParam();
  Screen screen = blankScreen();
  screen.selectScreen(kGraphicsMode, 0, 0);
  screen.fillBox(150, 140, 319, 169, colour);
  screen.setCursor(10, 21, std::nullopt);
  std::string text = sjis(kGreeting);
  screen.writeText(text, false);
  MonitorImage image = compose(screen);

  int litInText = 0;
  for (int y = 130; y < 180; ++y) {
    for (int x = 140; x < 330; ++x) {
      bool inBox = x >= 150 && x <= 319 && y >= 140 && y <= 169;
      bool glyphBit = greetingLights(text, x, y);
      litInText += glyphBit ? 1 : 0;
      Pixel expected = glyphBit ? kWhitePixel
                       : inBox  ? kFullIntensity[static_cast<std::size_t>(colour)]
                                : kBlackPixel;
      ASSERT_EQ(at(image, x, y), expected) << x << "," << y;
    }
  }
  EXPECT_GT(litInText, 100);
}

INSTANTIATE_TEST_SUITE_P(Colours, TextOverGraphics, ::testing::Values(1, 2, 4, 6, 7));

TEST(MonitorImageTest, GraphicsDisplayOffShowsBlackBehindText) {
  Screen screen = blankScreen();
  // The page holds a white screen, but the graphics display is still off.
  screen.fillBox(0, 0, 639, 399, kWhite);
  ASSERT_FALSE(screen.graphicsOn());
  screen.setCursor(10, 21, std::nullopt);
  std::string text = sjis(kGreeting);
  screen.writeText(text, false);
  MonitorImage image = compose(screen);
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      ASSERT_EQ(at(image, x, y), greetingLights(text, x, y) ? kWhitePixel : kBlackPixel) << x << "," << y;
    }
  }
}

TEST(MonitorImageTest, ShowsTheShownPageNotTheDrawnPage) {
  Screen screen = blankScreen();
  screen.selectScreen(kGraphicsMode, 0, 1);
  screen.fillBox(0, 0, 9, 9, 2);  // red on page 0, out of view
  MonitorImage image = compose(screen);
  EXPECT_EQ(at(image, 5, 5), kBlackPixel);

  screen.selectScreen(std::nullopt, 1, 0);  // page 0 comes into view, page 1 is drawn on
  screen.fillBox(20, 20, 29, 29, 1);        // blue on page 1, out of view
  image = compose(screen);
  EXPECT_EQ(at(image, 5, 5), kFullIntensity[2]);
  EXPECT_EQ(at(image, 25, 25), kBlackPixel);

  screen.selectScreen(std::nullopt, 0, 1);
  image = compose(screen);
  EXPECT_EQ(at(image, 5, 5), kBlackPixel);
  EXPECT_EQ(at(image, 25, 25), kFullIntensity[1]);
}

struct CursorCase {
  const char* name;
  int row, column;
  bool visible, lit;
  bool drawn;
};

class CursorImage : public ::testing::TestWithParam<CursorCase> {};

TEST_P(CursorImage, IsAnUnderlineInItsCellWhenVisibleAndLit) {
  const CursorCase& c = GetParam();
  Screen screen = blankScreen();
  if (c.column == 81) {
    screen.setCursor(c.row, 1, std::nullopt);
    screen.writeText(std::string(80, ' '), false);  // leaves the cursor beyond the row end
    ASSERT_EQ(screen.cursor().column, 81);
  } else {
    screen.setCursor(c.row, c.column, std::nullopt);
  }
  screen.setCursor(std::nullopt, std::nullopt, c.visible ? 1 : 0);
  MonitorImage image = compose(screen, c.lit);
  int left = 8 * (c.column - 1);
  int top = 16 * (c.row - 1);
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      bool underline = c.drawn && x >= left && x < left + 8 && y >= top + 14 && y < top + 16;
      ASSERT_EQ(at(image, x, y), underline ? kWhitePixel : kBlackPixel) << c.name << " " << x << "," << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CursorImage,
                         ::testing::Values(CursorCase{"home", 1, 1, true, true, true},
                                           CursorCase{"middle", 11, 40, true, true, true},
                                           CursorCase{"bottomRight", 25, 80, true, true, true},
                                           CursorCase{"blinkOff", 11, 40, true, false, false},
                                           CursorCase{"hidden", 11, 40, false, true, false},
                                           CursorCase{"beyondRowEnd", 5, 81, true, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the composer that keeps an image up to date ---

// One change to the screen, with the cursor's blink phase of the compose after it.
struct ScreenChange {
  const char* what;
  void (*change)(Screen&);
  bool lit;
};

const ScreenChange kScreenChanges[] = {
    {"opened, cursor lit at home", [](Screen& s) { s.openScreen(); }, true},
    {"cursor blinks off", [](Screen&) {}, false},
    {"text on row 3",
     [](Screen& s) {
       s.setCursor(3, 5, std::nullopt);
       s.writeText("HELLO \\100", false);
     },
     true},
    {"greeting on row 10",
     [](Screen& s) {
       s.setCursor(10, 21, std::nullopt);
       s.writeText(sjis(kGreeting), false);
     },
     true},
    {"half of a two-byte character overwritten",
     [](Screen& s) {
       s.setCursor(10, 22, std::nullopt);
       s.writeText("x", false);
     },
     true},
    {"the first half of the next two-byte character overwritten",
     [](Screen& s) {
       s.setCursor(10, 23, std::nullopt);
       s.writeText("y", false);
     },
     true},
    {"graphics on", [](Screen& s) { s.selectScreen(kGraphicsMode, 0, 0); }, true},
    {"bars on the page shown",
     [](Screen& s) {
       for (int m = 0; m < 30; m += 2) s.fillBox(200 + 3 * m, 150, 202 + 3 * m, 240, kWhite);
     },
     true},
    {"bars drawn in one go on the page shown",
     [](Screen& s) {
       const Stroke strokes[] = {{0}, {9}, {21}, {30}};
       s.fillStrokes(100, 300, 330, 3, strokes, 6);
     },
     true},
    {"cursor hidden", [](Screen& s) { s.setCursor(std::nullopt, std::nullopt, 0); }, true},
    {"drawing on page 1, page 0 shown",
     [](Screen& s) {
       s.selectScreen(std::nullopt, 1, 0);
       s.fillBox(100, 20, 500, 60, 2);
     },
     false},
    {"page 1 comes into view", [](Screen& s) { s.selectScreen(std::nullopt, 0, 1); }, false},
    {"page 0 cleared out of view, then drawn",
     [](Screen& s) {
       s.clearGraphics();
       s.fillBox(0, 390, 639, 399, 4);
     },
     false},
    {"pages swapped", [](Screen& s) { s.selectScreen(std::nullopt, 1, 0); }, false},
    {"black box over the bars",
     [](Screen& s) {
       s.selectScreen(std::nullopt, 0, 0);
       s.fillBox(205, 160, 230, 170, kBlack);
     },
     false},
    {"a line of text ended on row 24 scrolls the window",
     [](Screen& s) {
       s.setCursor(24, 1, std::nullopt);
       s.writeText("SCROLL", true);
     },
     false},
    {"cursor shown and moved", [](Screen& s) { s.setCursor(20, 80, 1); }, true},
    {"cursor moved to the bottom row", [](Screen& s) { s.setCursor(25, 1, std::nullopt); }, true},
    {"bottom row written", [](Screen& s) { s.writeText("\xBA\xDD\xCE\xDE", false); }, true},
    {"text rows blanked", [](Screen& s) { s.clearText(); }, true},
    {"everything cleared",
     [](Screen& s) {
       s.fillBox(0, 0, 9, 9, 5);
       s.clearAll();
     },
     true},
    {"drawn on again", [](Screen& s) { s.fillBox(600, 0, 639, 399, 3); }, true},
    {"graphics off, text kept",
     [](Screen& s) {
       s.writeText("END", false);
       s.closeScreen();
     },
     true},
    {"drawn while the display is off", [](Screen& s) { s.fillBox(0, 0, 639, 399, kWhite); }, true},
    {"graphics on again",
     [](Screen& s) {
       s.selectScreen(kGraphicsMode, 0, 0);
       s.fillBox(0, 0, 639, 399, 1);
     },
     true},
};

// After each change of a show-like sequence the composer's image is what composeMonitorImage
// gives, it names exactly the lines and, in each, the first and last pixels that changed, and
// composing the unchanged screen again composes nothing.
TEST(MonitorComposerTest, FollowsEveryChangeAndRecomposesNothingUnchanged) {
  Screen screen;
  MonitorComposer composer;
  MonitorImage before;
  for (const ScreenChange& c : kScreenChanges) {
    SCOPED_TRACE(c.what);
    c.change(screen);
    MonitorComposer::Changes changes = composer.compose(screen, c.lit);
    MonitorImage want = compose(screen, c.lit);
    ASSERT_EQ(composer.image().size(), want.size());
    ASSERT_TRUE(composer.image() == want);
    for (int y = 0; y < kScreenHeight; ++y) {
      // The first and last pixels of the line that differ from the image before, if any.
      int first = 0, last = -1;
      for (int x = 0; x < kScreenWidth; ++x) {
        if (!before.empty() && at(want, x, y) == at(before, x, y)) continue;
        if (last < 0) first = x;
        last = x;
      }
      const MonitorComposer::LineChange& got = changes.lines[static_cast<std::size_t>(y)];
      ASSERT_EQ(got.changed(), last >= 0) << "line " << y;
      if (last >= 0) {
        EXPECT_EQ(got.first, first) << "line " << y;
        EXPECT_EQ(got.last, last) << "line " << y;
        EXPECT_NE(changes.bands & (1U << (y / kCellHeight)), 0U) << "line " << y;
      }
    }
    before = want;
    MonitorComposer::Changes again = composer.compose(screen, c.lit);
    EXPECT_EQ(again.bands, 0U);
    EXPECT_FALSE(again.any());
  }
}

// A change the monitor does not show (a page out of view, a hidden cursor moved) composes no band;
// one it shows composes only the bands it touches.
TEST(MonitorComposerTest, ComposesOnlyTheBandsAChangeTouches) {
  struct Case {
    const char* what;
    void (*change)(Screen&);
    std::uint32_t bands;
  };
  const Case cases[] = {
      {"page out of view drawn", [](Screen& s) { s.fillBox(0, 0, 639, 399, kWhite); }, 0},
      {"hidden cursor moved", [](Screen& s) { s.setCursor(7, 7, std::nullopt); }, 0},
      {"row 3 written",
       [](Screen& s) {
         s.writeText("A", false);
         s.setCursor(3, 1, std::nullopt);
         s.writeText("B", false);
       },
       (1U << 6) | (1U << 2)},
      {"page shown drawn on lines 20 to 40",
       [](Screen& s) {
         s.selectScreen(std::nullopt, 0, 0);
         s.fillBox(0, 20, 9, 40, 2);
       },
       0b110U},
      {"page shown cleared", [](Screen& s) { s.clearGraphics(); }, 0b110U},
  };
  Screen screen;
  screen.openScreen();
  screen.setCursor(1, 1, 0);
  screen.selectScreen(kGraphicsMode, 1, 0);
  MonitorComposer composer;
  composer.compose(screen, true);
  for (const Case& c : cases) {
    c.change(screen);
    EXPECT_EQ(composer.compose(screen, true).bands, c.bands) << c.what;
    EXPECT_TRUE(composer.image() == compose(screen, true)) << c.what;
  }
}

}  // namespace
}  // namespace regiscan
