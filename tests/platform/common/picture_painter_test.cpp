#include "platform/common/picture_painter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace regiscan {
namespace {

constexpr int kW = 640;
constexpr int kH = 400;

// A monitor image whose every pixel tells its own place: no two lines and no two columns alike.
MonitorImage numberedImage() {
  MonitorImage image(static_cast<std::size_t>(kW) * kH * 3);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      std::uint8_t* p = image.data() + (static_cast<std::size_t>(y) * kW + x) * 3;
      p[0] = static_cast<std::uint8_t>(x & 0xFF);
      p[1] = static_cast<std::uint8_t>(y & 0xFF);
      p[2] = static_cast<std::uint8_t>(((x >> 8) << 4) | (y >> 8));
    }
  }
  return image;
}

struct OwnedCanvas {
  std::vector<std::uint32_t> store;
  Canvas canvas;
  OwnedCanvas(int width, int height, int pitch)
      : store(static_cast<std::size_t>(pitch) * height, 0xDEADBEEF) {
    canvas = Canvas{width, height, pitch, store.data()};
  }
  std::uint32_t at(int x, int y) const { return store[static_cast<std::size_t>(y) * canvas.pitch + x]; }
};

std::uint32_t rgbWord(const MonitorImage& image, int x, int y) {
  const std::uint8_t* p = image.data() + (static_cast<std::size_t>(y) * kW + x) * 3;
  return (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
}

class WholeScale : public ::testing::TestWithParam<int> {};

// At a whole scale every output pixel is the monitor pixel it covers, nearest-neighbour, and the
// letterbox around it is black; the rows past the canvas width (its pitch) stay untouched.
TEST_P(WholeScale, EveryPixelIsTheNearestOne) {
  int k = GetParam();
  MonitorImage image = numberedImage();
  int width = kW * k + 10, height = kH * k + 6;
  OwnedCanvas c(width, height, width + 3);
  PictureRect place = placePicture(width, height, false);
  ASSERT_EQ(place.columnScale, k);
  paintAll(image, place, c.canvas);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      bool inside = x >= place.x && x < place.x + place.width && y >= place.y && y < place.y + place.height;
      std::uint32_t want = inside ? rgbWord(image, (x - place.x) / k, (y - place.y) / k) : 0u;
      ASSERT_EQ(c.at(x, y), want) << "at " << x << "," << y;
    }
    for (int x = width; x < c.canvas.pitch; ++x) ASSERT_EQ(c.at(x, y), 0xDEADBEEFu);
  }
}

INSTANTIATE_TEST_SUITE_P(Scales, WholeScale, ::testing::Values(1, 2, 3));

// Stretched lines (4:3, or squeezed to a desktop's height): each column keeps exactly its whole
// number of output pixels, and each output row is the linear filter's blend, sampled at the row's
// centre, of the two nearest lines of the picture scaled by whole pixels: what OpenGL's linear
// filter gives for a texture stretched vertically.
struct StretchCase {
  const char* what;
  int width, height;
  bool fourThree;
};

class Stretch : public ::testing::TestWithParam<StretchCase> {};

TEST_P(Stretch, ColumnsStayWholeAndLinesBlendLinearly) {
  const StretchCase& s = GetParam();
  MonitorImage image = numberedImage();
  OwnedCanvas c(s.width, s.height, s.width);
  PictureRect place = placePicture(s.width, s.height, s.fourThree);
  int k = place.columnScale;
  ASSERT_GE(k, 1);
  ASSERT_NE(place.height, kH * k);
  paintAll(image, place, c.canvas);
  int tall = kH * k;
  for (int row = 0; row < place.height; ++row) {
    double v = std::clamp((row + 0.5) * tall / place.height - 0.5, 0.0, tall - 1.0);
    int i0 = static_cast<int>(std::floor(v));
    int i1 = std::min(i0 + 1, tall - 1);
    double f = v - i0;
    for (int x = 0; x < kW; ++x) {
      const std::uint8_t* a = image.data() + (static_cast<std::size_t>(i0 / k) * kW + x) * 3;
      const std::uint8_t* b = image.data() + (static_cast<std::size_t>(i1 / k) * kW + x) * 3;
      for (int dx = 0; dx < k; ++dx) {
        std::uint32_t got = c.at(place.x + x * k + dx, place.y + row);
        for (int ch = 0; ch < 3; ++ch) {
          double want = a[ch] * (1.0 - f) + b[ch] * f;
          int channel = static_cast<int>((got >> (16 - 8 * ch)) & 0xFF);
          ASSERT_NEAR(channel, want, 1.0) << s.what << " row " << row << " column " << x << " channel " << ch;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Stretch,
                         ::testing::Values(StretchCase{"fourThreeScale1", 640, 480, true},
                                           StretchCase{"fourThreeScale2", 1280, 960, true},
                                           StretchCase{"squeezedLaptop", 1366, 768, false},
                                           StretchCase{"squeezedFourThree", 1366, 768, true}),
                         [](const auto& info) { return std::string(info.param.what); });

// Where the two lines a row blends hold the same colour, the row shows that colour exactly, not a
// rounding of it: a picture of blocks of equal lines, its left half one colour from top to bottom.
TEST_P(Stretch, EqualColoursBlendToThemselvesExactly) {
  const StretchCase& s = GetParam();
  MonitorImage image(static_cast<std::size_t>(kW) * kH * 3);
  auto colour = [](int x, int y) -> std::uint32_t {
    return x < kW / 2 ? 0x77AA33u : 0x010101u * (y / 4 * 9 % 256);
  };
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      std::uint8_t* p = image.data() + (static_cast<std::size_t>(y) * kW + x) * 3;
      std::uint32_t c = colour(x, y);
      p[0] = static_cast<std::uint8_t>(c >> 16);
      p[1] = static_cast<std::uint8_t>(c >> 8);
      p[2] = static_cast<std::uint8_t>(c);
    }
  }
  OwnedCanvas c(s.width, s.height, s.width);
  PictureRect place = placePicture(s.width, s.height, s.fourThree);
  int k = place.columnScale;
  paintAll(image, place, c.canvas);
  int tall = kH * k;
  int exact = 0;
  for (int row = 0; row < place.height; ++row) {
    double v = std::clamp((row + 0.5) * tall / place.height - 0.5, 0.0, tall - 1.0);
    int i0 = static_cast<int>(std::floor(v));
    int i1 = std::min(i0 + 1, tall - 1);
    for (int x = 0; x < kW; x += 7) {
      std::uint32_t a = colour(x, i0 / k);
      if (a != colour(x, i1 / k)) continue;
      ++exact;
      ASSERT_EQ(c.at(place.x + x * k, place.y + row), a) << s.what << " row " << row << " column " << x;
    }
  }
  EXPECT_GT(exact, 0);
}

// Fitted at a scale that is not whole, every output pixel is the mean of the screen pixels under
// it weighted by the area it covers of each (worked here in floating point), so that a screen pixel
// shows as a block of whole output pixels with at most one blended pixel at each edge: at most two
// distinct screen columns and lines blend into any output pixel.
struct FitCase {
  const char* what;
  int width, height;
  bool fourThree;
};

class Fitted : public ::testing::TestWithParam<FitCase> {};

TEST_P(Fitted, EveryPixelIsTheAreaMeanOfTheScreenPixelsUnderIt) {
  const FitCase& f = GetParam();
  MonitorImage image = numberedImage();
  OwnedCanvas c(f.width, f.height, f.width);
  PictureRect place = placePicture(f.width, f.height, f.fourThree);
  ASSERT_TRUE(place.fitted);
  paintAll(image, place, c.canvas);
  // The screen pixels an output span [o, o + 1) covers, with their shares of it.
  auto covers = [](int o, int inputs, int outputs) {
    std::vector<std::pair<int, double>> parts;
    const double from = static_cast<double>(o) * inputs / outputs,
                 to = static_cast<double>(o + 1) * inputs / outputs;
    for (int i = static_cast<int>(std::floor(from)); i < to && i < inputs; ++i) {
      double share = (std::min(to, i + 1.0) - std::max(from, static_cast<double>(i))) * outputs / inputs;
      if (share > 1e-9) parts.emplace_back(i, share);
    }
    return parts;
  };
  for (int row = 0; row < place.height; row += 3) {
    auto lines = covers(row, kH, place.height);
    ASSERT_LE(lines.size(), 2u);
    for (int column = 0; column < place.width; ++column) {
      auto columns = covers(column, kW, place.width);
      ASSERT_LE(columns.size(), 2u);
      std::uint32_t got = c.at(place.x + column, place.y + row);
      for (int ch = 0; ch < 3; ++ch) {
        double want = 0;
        for (auto [line, lineShare] : lines) {
          for (auto [x, columnShare] : columns)
            want += lineShare * columnShare * ((rgbWord(image, x, line) >> (16 - 8 * ch)) & 0xFF);
        }
        int channel = static_cast<int>((got >> (16 - 8 * ch)) & 0xFF);
        ASSERT_NEAR(channel, want, 1.5)
            << f.what << " row " << row << " column " << column << " channel " << ch;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Fitted,
                         ::testing::Values(FitCase{"smallWindow", 1000, 700, false},
                                           FitCase{"phone", 1170, 2532, false},
                                           FitCase{"phoneFourThree", 1170, 2532, true},
                                           FitCase{"flat", 1300, 500, false}),
                         [](const auto& info) { return std::string(info.param.what); });

// Repainting some lines touches exactly the output rows that read them, nothing else, and says
// which rows those are: squeezed, stretched, and low in a letterboxed picture.
TEST(PaintLines, TouchesOnlyTheRowsOfTheLinesGiven) {
  struct Case {
    int width, height;
    bool fourThree;
    int firstLine, lastLine;
  };
  for (const Case& t : {Case{1366, 768, false, 352, 367}, Case{1366, 768, true, 352, 367},
                        Case{1280, 1024, false, 368, 383}, Case{1280, 1024, true, 0, 15}}) {
    SCOPED_TRACE(std::to_string(t.width) + "x" + std::to_string(t.height) + (t.fourThree ? " 4:3" : ""));
    OwnedCanvas c(t.width, t.height, t.width);
    PictureRect place = placePicture(t.width, t.height, t.fourThree);
    RowSpan span = paintLines(numberedImage(), place, t.firstLine, t.lastLine, c.canvas);
    int firstPainted = t.height, lastPainted = -1;
    for (int y = 0; y < t.height; ++y) {
      LineSample s =
          y >= place.y && y < place.y + place.height ? lineSample(place, y - place.y) : LineSample{-1, -1, 0};
      bool reads = y >= place.y && y < place.y + place.height && std::max(s.upper, s.lower) >= t.firstLine &&
                   std::min(s.upper, s.lower) <= t.lastLine;
      bool painted = c.at(place.x, y) != 0xDEADBEEFu;
      EXPECT_EQ(painted, reads) << "row " << y;
      if (painted) {
        firstPainted = std::min(firstPainted, y);
        lastPainted = std::max(lastPainted, y);
      }
    }
    ASSERT_LE(firstPainted, lastPainted);
    EXPECT_EQ(span.first, firstPainted);
    EXPECT_EQ(span.last, lastPainted);
  }
}

// Repainting some columns of some lines changes exactly the output pixels that show them, to what
// painting the whole picture gives, at every kind of placement.
struct ColumnsCase {
  const char* what;
  int width, height;
  bool fourThree;
  int firstLine, lastLine, firstColumn, lastColumn;
};

class PaintColumns : public ::testing::TestWithParam<ColumnsCase> {};

TEST_P(PaintColumns, TouchOnlyThePixelsThatShowThem) {
  const ColumnsCase& t = GetParam();
  MonitorImage image = numberedImage();
  PictureRect place = placePicture(t.width, t.height, t.fourThree);
  OwnedCanvas whole(t.width, t.height, t.width);
  paintAll(image, place, whole.canvas);
  OwnedCanvas part(t.width, t.height, t.width);
  RowSpan rows = paintLines(image, place, pictureSamples(place), t.firstLine, t.lastLine,
                            ColumnRange{t.firstColumn, t.lastColumn}, part.canvas);
  OutputColumns columns = outputColumns(place, ColumnRange{t.firstColumn, t.lastColumn});
  ASSERT_LE(rows.first, rows.last);
  int painted = 0;
  for (int y = 0; y < t.height; ++y) {
    LineSample s =
        y >= place.y && y < place.y + place.height ? lineSample(place, y - place.y) : LineSample{-1, -1, 0};
    bool rowReads =
        y >= place.y && y < place.y + place.height && s.lower >= t.firstLine && s.upper <= t.lastLine;
    for (int x = 0; x < t.width; ++x) {
      bool inside = rowReads && x >= columns.first && x <= columns.last;
      if (inside) {
        ++painted;
        ASSERT_EQ(part.at(x, y), whole.at(x, y)) << t.what << " at " << x << "," << y;
      } else {
        ASSERT_EQ(part.at(x, y), 0xDEADBEEFu) << t.what << " at " << x << "," << y;
      }
    }
  }
  EXPECT_GT(painted, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, PaintColumns,
                         ::testing::Values(ColumnsCase{"twice", 1280, 800, false, 144, 159, 20, 37},
                                           ColumnsCase{"twiceLastPixel", 1280, 800, false, 390, 399, 600,
                                                       639},
                                           ColumnsCase{"thrice", 1920, 1200, false, 0, 15, 0, 0},
                                           ColumnsCase{"fourThree", 1280, 960, true, 150, 240, 200, 484},
                                           ColumnsCase{"squeezed", 1366, 768, false, 352, 367, 5, 77},
                                           ColumnsCase{"narrower", 320, 200, false, 100, 120, 30, 40},
                                           ColumnsCase{"fitted", 1000, 700, false, 100, 120, 30, 40},
                                           ColumnsCase{"fittedEdge", 1170, 2532, false, 0, 15, 600, 639},
                                           ColumnsCase{"fittedFourThree", 1300, 500, true, 390, 399, 0, 3}),
                         [](const auto& info) { return std::string(info.param.what); });

// The changed pixels of a compose, as runs of lines whose changes span the same columns.
struct ChangedRun {
  int firstLine, lastLine, first, last;
};

struct AreasCase {
  const char* what;
  std::vector<ChangedRun> runs;
  std::size_t mostAreas;
  double mostPixelsPerChanged;  // the areas' pixels over the changed lines' own
};

class ChangedAreas : public ::testing::TestWithParam<AreasCase> {};

// Every changed pixel is in exactly one area, no unchanged line is in any, and the areas take in few
// pixels that did not change without splitting the picture into many puts.
TEST_P(ChangedAreas, HoldEveryChangeAndFewOtherPixels) {
  const AreasCase& t = GetParam();
  MonitorComposer::Changes changes;
  for (const ChangedRun& r : t.runs) {
    for (int line = r.firstLine; line <= r.lastLine; ++line) {
      MonitorComposer::LineChange& c = changes.lines[static_cast<std::size_t>(line)];
      // A few runs share lines: the line's change spans both.
      c.first = static_cast<std::int16_t>(c.changed() ? std::min<int>(c.first, r.first) : r.first);
      c.last = static_cast<std::int16_t>(std::max<int>(c.last, r.last));
    }
  }
  std::vector<LineArea> areas = changedAreas(changes);
  std::vector<int> holders(kH, 0);
  long areaPixels = 0, changedPixels = 0;
  for (const LineArea& a : areas) {
    ASSERT_LE(a.firstLine, a.lastLine);
    ASSERT_LE(a.columns.first, a.columns.last);
    areaPixels += static_cast<long>(a.lastLine - a.firstLine + 1) * (a.columns.last - a.columns.first + 1);
    for (int line = a.firstLine; line <= a.lastLine; ++line) {
      ++holders[static_cast<std::size_t>(line)];
      const MonitorComposer::LineChange& c = changes.lines[static_cast<std::size_t>(line)];
      EXPECT_TRUE(c.changed()) << t.what << ": unchanged line " << line << " in an area";
      EXPECT_LE(a.columns.first, c.first) << t.what << " line " << line;
      EXPECT_GE(a.columns.last, c.last) << t.what << " line " << line;
    }
  }
  for (int line = 0; line < kH; ++line) {
    const MonitorComposer::LineChange& c = changes.lines[static_cast<std::size_t>(line)];
    if (c.changed()) changedPixels += c.last - c.first + 1;
    EXPECT_EQ(holders[static_cast<std::size_t>(line)], c.changed() ? 1 : 0) << t.what << " line " << line;
  }
  EXPECT_LE(areas.size(), t.mostAreas) << t.what;
  EXPECT_LE(static_cast<double>(areaPixels), t.mostPixelsPerChanged * static_cast<double>(changedPixels))
      << t.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChangedAreas,
    ::testing::Values(
        // One box of a code over 91 lines and its label below, apart: one area each.
        AreasCase{"codeAndLabel", {{112, 202, 16, 300}, {208, 221, 16, 174}}, 2, 1.0},
        // The code going and the next one coming just below it and to the right: one area over
        // both would be twice their pixels.
        AreasCase{"codesCornerToCorner", {{100, 190, 10, 300}, {191, 281, 340, 630}}, 2, 1.05},
        // The next code overlapping the last one's lower half further right.
        AreasCase{"codesOverlapping", {{32, 122, 248, 532}, {78, 168, 16, 300}}, 3, 1.1},
        // A row of text whose lines change over slightly different columns stays one put.
        AreasCase{"textRow",
                  {{0, 0, 5, 584},
                   {1, 1, 3, 597},
                   {2, 3, 5, 601},
                   {4, 9, 4, 596},
                   {10, 13, 5, 612},
                   {14, 14, 53, 611},
                   {15, 15, 132, 523}},
                  1,
                  1.15},
        AreasCase{"oneCell", {{174, 175, 0, 7}}, 1, 1.0},
        AreasCase{"wholePicture", {{0, 399, 0, 639}}, 1, 1.0}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace regiscan
