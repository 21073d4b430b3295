/*
 * Checks two calculations against tables of worked cases: where a picture of 640 x 400 or, with
 * 4:3, 640 x 480 goes in a given area, and how large a window to open for it. Each table row
 * becomes its own test, named after the row's first field, and no state passes between rows. The
 * placement test also checks bounds and proportions that hold for every row, whatever rectangle it
 * expects. Both tables draw on the same few scale constants, so changing one of those shifts cases
 * in both.
 */
#include "platform/common/picture_layout.h"

#include <gtest/gtest.h>

#include <string>

namespace regiscan {
namespace {

using Rule = PictureScale::Rule;

// The table fills the fields by position, so their order matters. The name ends up in the test's
// name: it must be unique within the table and made of letters, digits or underscores.
struct PlaceCase {
  const char* what;
  int width, height;
  bool fourThree;
  PictureScale scale;
  PictureRect expected;
};

class PlacePicture : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(PlacePicture, CentresTheLargestPictureItsRuleAllows) {
  const PlaceCase& c = GetParam();
  // Two rows traced for the fit rule. In 2560 x 1305 the largest rectangle is 2088 wide; scale 3
  // gives 1920, about 92 % of that, so it is kept. In 1366 x 768 scale 1 is far too narrow for
  // 1228, so scale 2 is taken and its 800 lines are squeezed to 768.
  PictureRect r = placePicture(c.width, c.height, c.fourThree, c.scale);
  EXPECT_EQ(r, c.expected) << r.x << "," << r.y << " " << r.width << "x" << r.height << " columns "
                           << r.columnScale << (r.fitted ? " fitted" : "");
  // Whatever the case, the picture lies inside the area.
  EXPECT_GE(r.x, 0);
  EXPECT_GE(r.y, 0);
  EXPECT_LE(r.x + r.width, c.width);
  EXPECT_LE(r.y + r.height, c.height);
  // A column scale of 0 marks a picture without whole columns. Above 0 only the width is tied to
  // the scale, since the lines may be squeezed: 700 x 300 gives 640 x 300 at scale 1.
  if (r.columnScale > 0) {
    EXPECT_EQ(r.width, 640 * r.columnScale);
  } else {
    // Fitted or shrunk, the picture keeps the monitor's aspect, to the pixel: 640 x 400, or 640 x
    // 480 with 4:3.
    EXPECT_NEAR(r.height, r.width * (c.fourThree ? 480.0 : 400.0) / 640, 1.0);
  }
}

constexpr PictureScale kFit{};
constexpr PictureScale kWhole{Rule::whole};
// The number is a wish, not a promise: 3 in 1920 x 1080 would need 1200 lines, so the case expects
// scale 2.
constexpr PictureScale fixedAt(int n) { return {Rule::fixed, n}; }
// Column scale 0 with the fitted flag set. A shrunk picture has column scale 0 too, but its rows
// leave the flag out, so the two kinds stay distinct.
constexpr PictureRect fitted(int x, int y, int width, int height) { return {x, y, width, height, 0, true}; }

// Worked by hand from the rules. fit: a whole scale where it is at least 90 % as wide as the
// largest rectangle of the aspect that fits (x 400 or 480 lines per scale step), else the widest
// whole column scale with the lines squeezed to the height by at most a quarter, else that largest
// rectangle fitted. whole: the largest whole scale. Where not even 1 fits: shrunk to the largest
// picture of the monitor's aspect (a screen saver's preview window).
INSTANTIATE_TEST_SUITE_P(
    Cases, PlacePicture,
    ::testing::Values(PlaceCase{"exact2x", 1280, 800, false, kFit, {0, 0, 1280, 800, 2}},
                      PlaceCase{"fullHd", 1920, 1080, false, kFit, {0, 0, 1920, 1080, 3}},
                      PlaceCase{"fullHdThreeFits", 1920, 1200, false, kFit, {0, 0, 1920, 1200, 3}},
                      PlaceCase{"laptop", 1366, 768, false, kFit, {43, 0, 1280, 768, 2}},
                      PlaceCase{"laptop43", 1366, 768, true, kFit, {43, 0, 1280, 768, 2}},
                      PlaceCase{"tall43", 1920, 1200, true, kFit, {0, 0, 1920, 1200, 3}},
                      PlaceCase{"wideTwoFills", 2560, 1305, false, kFit, {320, 52, 1920, 1200, 3}},
                      PlaceCase{"small", 1000, 700, false, kFit, fitted(0, 37, 1000, 625)},
                      PlaceCase{"tooFlatForTwo", 1300, 500, false, kFit, fitted(250, 0, 800, 500)},
                      PlaceCase{"phone", 1170, 2532, false, kFit, fitted(0, 900, 1170, 731)},
                      PlaceCase{"phone43", 1170, 2532, true, kFit, fitted(0, 827, 1170, 877)},
                      PlaceCase{"phoneAcross", 2532, 1170, false, kFit, {306, 0, 1920, 1170, 3}},
                      PlaceCase{"flatScale1", 700, 300, false, kFit, {30, 0, 640, 300, 1}},
                      PlaceCase{"exact43", 640, 480, true, kFit, {0, 0, 640, 480, 1}},
                      PlaceCase{"narrow", 600, 400, false, kFit, {0, 12, 600, 375, 0}},
                      PlaceCase{"tooFlatToSqueeze", 700, 290, false, kFit, {118, 0, 464, 290, 0}},
                      PlaceCase{"preview", 400, 300, false, kFit, {0, 25, 400, 250, 0}},
                      PlaceCase{"preview43", 320, 240, true, kFit, {0, 0, 320, 240, 0}},
                      PlaceCase{"flatPreview", 320, 100, false, kFit, {80, 0, 160, 100, 0}},
                      PlaceCase{"saverPreview", 152, 112, false, kFit, {0, 8, 152, 95, 0}},
                      PlaceCase{"tallPreview", 100, 400, false, kFit, {0, 169, 100, 62, 0}},
                      PlaceCase{"wholeFullHd", 1920, 1080, false, kWhole, {320, 140, 1280, 800, 2}},
                      PlaceCase{"wholeLaptop", 1366, 768, false, kWhole, {363, 184, 640, 400, 1}},
                      PlaceCase{"wholeLaptop43", 1366, 768, true, kWhole, {363, 144, 640, 480, 1}},
                      PlaceCase{"wholeSmall", 1000, 700, false, kWhole, {180, 150, 640, 400, 1}},
                      PlaceCase{"wholeFlat", 700, 300, false, kWhole, {110, 0, 480, 300, 0}},
                      PlaceCase{"wholePreview", 400, 300, false, kWhole, {0, 25, 400, 250, 0}},
                      PlaceCase{"fixed1", 1920, 1080, false, fixedAt(1), {640, 340, 640, 400, 1}},
                      PlaceCase{"fixed3TooLarge", 1920, 1080, false, fixedAt(3), {320, 140, 1280, 800, 2}},
                      PlaceCase{"fixed2Small", 600, 400, false, fixedAt(2), {0, 12, 600, 375, 0}}),
    [](const auto& info) { return std::string(info.param.what); });

struct SizeCase {
  const char* what;
  PictureScale scale;
  bool fourThree;
  PixelSize usable;
  PixelSize expected;
};

class WindowSize : public ::testing::TestWithParam<SizeCase> {};

// Only the size is compared, as the result has no position. With the default scale the window asks
// for scale 2 even where the fit rule could fill more: 1920 x 1050 gives 1280 x 800.
TEST_P(WindowSize, AsAskedWhereItFitsElseWhatTheRulePlaces) {
  const SizeCase& c = GetParam();
  PixelSize s = windowSizeFor(c.scale, c.fourThree, c.usable);
  EXPECT_EQ(s.width, c.expected.width);
  EXPECT_EQ(s.height, c.expected.height);
}

// In 1366 x 740 the 800 lines of scale 2 do not fit, and the rules part: fit squeezes them to 1280
// x 740, whole drops to 640 x 400.
INSTANTIATE_TEST_SUITE_P(Cases, WindowSize,
                         ::testing::Values(SizeCase{"default", kFit, false, {1920, 1050}, {1280, 800}},
                                           SizeCase{"whole", kWhole, false, {1920, 1050}, {1280, 800}},
                                           SizeCase{"scale1", fixedAt(1), false, {1366, 740}, {640, 400}},
                                           SizeCase{"laptop", kFit, false, {1366, 740}, {1280, 740}},
                                           SizeCase{"laptopWhole", kWhole, false, {1366, 740}, {640, 400}},
                                           SizeCase{"laptop43", kFit, true, {1366, 740}, {1280, 740}},
                                           SizeCase{
                                               "threeTooTall", fixedAt(3), false, {1920, 1050}, {1280, 800}},
                                           SizeCase{"fourThree", kFit, true, {1920, 1050}, {1280, 960}},
                                           SizeCase{"scale4", fixedAt(4), false, {3840, 2100}, {2560, 1600}}),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace regiscan
