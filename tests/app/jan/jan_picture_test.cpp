// The pictures of a code measured against the layout of the EAN/JAN standard: quiet zones of 11
// and 7 modules (EAN-13) or 7 and 7 (EAN-8), guard bars 5 modules longer than the others, and each
// digit under the 7 modules of its own bars, the leading digit of EAN-13 left of the start guard.
#include "app/jan/jan_picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "app/jan/digit_font.h"
#include "output/png_writer.h"
#include "tests/app/jan/jan_test_support.h"
#include "tests/support/tools.h"

namespace regiscan {
namespace {

using jantest::runJan;
using jantest::TempFolder;
using jantest::ToolResult;

struct Range {
  int first;  // in modules from the start guard's first module
  int end;
};

// What the standard fixes for each length of code.
struct Symbology {
  int quietLeft;
  int quietRight;
  std::vector<Range> guards;
  std::vector<int> digitCells;  // first module of the 7-module cell of each digit after the leading one
};

Symbology symbology(const std::string& code) {
  if (code.size() == 13) {
    return {11, 7, {{0, 3}, {45, 50}, {92, 95}}, {3, 10, 17, 24, 31, 38, 50, 57, 64, 71, 78, 85}};
  }
  return {7, 7, {{0, 3}, {31, 36}, {64, 67}}, {3, 10, 17, 24, 36, 43, 50, 57}};
}

// A two-colour picture read back from a PNG, asked in pixels.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
  bool dark(int x, int y) const { return rgb[(static_cast<std::size_t>(y) * width + x) * 3] < 128; }
};

// The ink of one digit, cropped to its bounding box, and where that box sits.
struct Glyph {
  int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive; all 0 when there is no ink
  std::string dots;
};

Glyph cropInk(const Picture& p, int x0, int x1, int y0, int y1) {
  Glyph g{x1, y1, x0, y0, ""};
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      if (!p.dark(x, y)) continue;
      g.left = std::min(g.left, x);
      g.right = std::max(g.right, x + 1);
      g.top = std::min(g.top, y);
      g.bottom = std::max(g.bottom, y + 1);
    }
  }
  if (g.right <= g.left) return {};
  for (int y = g.top; y < g.bottom; ++y) {
    for (int x = g.left; x < g.right; ++x) g.dots += p.dark(x, y) ? '#' : '.';
    g.dots += '\n';
  }
  return g;
}

class JanPng : public ::testing::TestWithParam<std::tuple<const char*, int>> {};

TEST_P(JanPng, FollowsTheStandardsLayout) {
  const std::string code = std::get<0>(GetParam());
  const int s = std::get<1>(GetParam());
  const std::string modules = [&] {
    for (const auto& c : jantest::catalogueCodes()) {
      if (c.code == code) return c.modules;
    }
    return std::string();
  }();
  ASSERT_FALSE(modules.empty()) << code << " is not in the zint fixture";
  const Symbology sym = symbology(code);
  TempFolder folder("layout");
  const std::string path = folder.path() + "/code.png";
  ToolResult r = runJan("--scale=" + std::to_string(s) + " --png=" + path + " " + code);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  Picture p;
  p.rgb = readPng(path, p.width, p.height);
  const int symbolLeft = sym.quietLeft * s;
  const int symbolRight = symbolLeft + static_cast<int>(modules.size()) * s;
  ASSERT_EQ(p.width, symbolRight + sym.quietRight * s);
  ASSERT_EQ(p.height % s, 0);
  for (std::uint8_t v : p.rgb) ASSERT_TRUE(v == 0 || v == 255) << "black on white only";

  auto isGuard = [&](int m) {
    return std::any_of(sym.guards.begin(), sym.guards.end(),
                       [m](Range g) { return m >= g.first && m < g.end; });
  };
  // The start guard's first bar gives the guards' extent, the first data bar the ordinary bars'.
  auto darkRun = [&](int x) {
    int top = 0;
    while (top < p.height && !p.dark(x, top)) ++top;
    int bottom = top;
    while (bottom < p.height && p.dark(x, bottom)) ++bottom;
    return std::pair{top, bottom};
  };
  const auto [barTop, guardBottom] = darkRun(symbolLeft);
  const int firstDataBar = static_cast<int>(modules.find('1', 3));
  const auto [dataTop, barBottom] = darkRun(symbolLeft + firstDataBar * s);
  EXPECT_EQ(dataTop, barTop);
  EXPECT_GT(barBottom - barTop, 40 * s) << "bars much taller than wide";
  EXPECT_EQ(guardBottom - barBottom, 5 * s);

  // Every pixel row of the ordinary bars reads zint's modules, between light quiet zones.
  for (int y = 0; y < barBottom; ++y) {
    std::string row;
    for (int m = 0; m < static_cast<int>(modules.size()); ++m) {
      bool dark = p.dark(symbolLeft + m * s, y);
      for (int k = 1; k < s; ++k) EXPECT_EQ(p.dark(symbolLeft + m * s + k, y), dark) << "module " << m;
      row += dark ? '1' : '0';
    }
    EXPECT_EQ(row, y < barTop ? std::string(modules.size(), '0') : modules) << "row " << y;
    for (int x = 0; x < symbolLeft; ++x) ASSERT_FALSE(p.dark(x, y)) << "left quiet zone at " << x << "," << y;
  }
  for (int y = 0; y < p.height; ++y) {
    for (int x = symbolRight; x < p.width; ++x)
      ASSERT_FALSE(p.dark(x, y)) << "right quiet zone at " << x << "," << y;
  }
  // Below the ordinary bars: the guards go on to their own bottom edge, and then end.
  for (int m = 0; m < static_cast<int>(modules.size()); ++m) {
    if (!isGuard(m)) continue;
    for (int y = barBottom; y < p.height; ++y) {
      EXPECT_EQ(p.dark(symbolLeft + m * s, y), y < guardBottom && modules[static_cast<std::size_t>(m)] == '1')
          << "guard module " << m << " row " << y;
    }
  }

  // The digits: each under its own cell, the leading one in the left quiet zone.
  std::vector<Glyph> glyphs;
  if (code.size() == 13) glyphs.push_back(cropInk(p, 0, symbolLeft, barBottom, p.height));
  for (int cell : sym.digitCells) {
    glyphs.push_back(cropInk(p, symbolLeft + cell * s, symbolLeft + (cell + 7) * s, barBottom, p.height));
  }
  ASSERT_EQ(glyphs.size(), code.size());
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    EXPECT_FALSE(glyphs[i].dots.empty()) << "no ink for digit " << i + 1;
    EXPECT_GT(glyphs[i].top, barBottom) << "digit " << i + 1 << " touches the bars";
    EXPECT_EQ(glyphs[i].bottom, glyphs[0].bottom) << "digit " << i + 1 << " off the common baseline";
    for (std::size_t j = 0; j < i; ++j) {
      EXPECT_EQ(glyphs[i].dots == glyphs[j].dots, code[i] == code[j])
          << "digits " << j + 1 << " and " << i + 1 << " of " << code;
    }
  }
  // No ink below the bars outside the digits' cells and the guards.
  std::vector<bool> claimed(static_cast<std::size_t>(p.width), false);
  for (int x = 0; x < (code.size() == 13 ? symbolLeft : 0); ++x) claimed[static_cast<std::size_t>(x)] = true;
  for (int cell : sym.digitCells) {
    for (int x = symbolLeft + cell * s; x < symbolLeft + (cell + 7) * s; ++x)
      claimed[static_cast<std::size_t>(x)] = true;
  }
  for (Range g : sym.guards) {
    for (int x = symbolLeft + g.first * s; x < symbolLeft + g.end * s; ++x)
      claimed[static_cast<std::size_t>(x)] = true;
  }
  for (int y = barBottom; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      if (claimed[static_cast<std::size_t>(x)]) continue;
      ASSERT_FALSE(p.dark(x, y)) << "stray ink at " << x << "," << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Codes, JanPng,
                         ::testing::Combine(::testing::Values("4909411288310", "49259162", "0210571300700",
                                                              "4901085089330", "4902125219007"),
                                            ::testing::Values(1, 3)));

// The SVG's digits stand where the standard puts them: centred under their 7-module cells.
TEST(JanSvg, DigitsAndBarsWhereTheStandardPutsThem) {
  for (const char* code : {"4909411288310", "49259162", "0220329203801"}) {
    const Symbology sym = symbology(code);
    const std::string svg = janSvg(code, 2);
    std::regex text(R"re(<text x="([0-9.]+)" y="([0-9.]+)">([0-9])</text>)re");
    std::string digits;
    std::vector<double> centres;
    std::set<std::string> baselines;
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), text); it != std::sregex_iterator(); ++it) {
      centres.push_back(std::stod((*it)[1]));
      baselines.insert((*it)[2]);
      digits += (*it)[3];
    }
    EXPECT_EQ(digits, code);
    EXPECT_EQ(baselines.size(), 1u);
    std::size_t first = 0;
    if (std::string(code).size() == 13) {
      EXPECT_LT(centres[0], sym.quietLeft - 2.5) << "leading digit left of the start guard";
      EXPECT_GT(centres[0], 2.5);
      first = 1;
    }
    for (std::size_t i = first; i < centres.size(); ++i) {
      EXPECT_DOUBLE_EQ(centres[i], sym.quietLeft + sym.digitCells[i - first] + 3.5)
          << code << " digit " << i + 1;
    }
    EXPECT_NE(svg.find("font-family=\"monospace\""), std::string::npos);
    // The picture is measured in modules and shown 2 pixels a module.
    const int widthModules = sym.quietLeft + (std::string(code).size() == 13 ? 95 : 67) + sym.quietRight;
    EXPECT_NE(svg.find("width=\"" + std::to_string(2 * widthModules) + "\""), std::string::npos);
    EXPECT_NE(svg.find("viewBox=\"0 0 " + std::to_string(widthModules) + " "), std::string::npos);
  }
}

TEST(JanPicture, NothingToDrawForWhatIsNotACode) {
  for (const char* code : {"", "490941128831", "49259162     ", "49O9411288310", "4925916x"}) {
    EXPECT_EQ(janLayout(code).width, 0) << code;
    EXPECT_TRUE(janRaster(code, 2).rgb.empty()) << code;
    EXPECT_EQ(janSvg(code, 2), "") << code;
  }
  EXPECT_TRUE(janRaster("4909411288310", 0).rgb.empty());
}

TEST(DigitFont, TenDistinctGlyphsWithinTheirBox) {
  std::set<std::array<std::uint8_t, kGlyphHeight>> seen;
  for (const auto& glyph : kDigitGlyphs) {
    for (std::uint8_t row : glyph) EXPECT_LT(row, 1u << kGlyphWidth);
    // Every glyph reaches the top and the bottom row, so that the digits share one baseline.
    EXPECT_NE(glyph.front(), 0);
    EXPECT_NE(glyph.back(), 0);
    seen.insert(glyph);
  }
  EXPECT_EQ(seen.size(), 10u);
}

}  // namespace
}  // namespace regiscan
