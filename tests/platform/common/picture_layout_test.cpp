#include "platform/common/picture_layout.h"

#include <gtest/gtest.h>

namespace regiscan {
namespace {

struct PlaceCase {
  const char* what;
  int width, height;
  bool fourThree;
  PictureRect expected;
};

class PlacePicture : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(PlacePicture, CentresTheLargestFitWithWholeColumns) {
  const PlaceCase& c = GetParam();
  PictureRect r = placePicture(c.width, c.height, c.fourThree);
  EXPECT_EQ(r.x, c.expected.x);
  EXPECT_EQ(r.y, c.expected.y);
  EXPECT_EQ(r.width, c.expected.width);
  EXPECT_EQ(r.height, c.expected.height);
  EXPECT_EQ(r.columnScale, c.expected.columnScale);
  // Whatever the case, the picture lies inside the area.
  EXPECT_GE(r.x, 0);
  EXPECT_GE(r.y, 0);
  EXPECT_LE(r.x + r.width, c.width);
  EXPECT_LE(r.y + r.height, c.height);
  if (r.columnScale > 0) {
    EXPECT_EQ(r.width, 640 * r.columnScale);
  } else {
    // Shrunk, the picture keeps the monitor's aspect: 640 x 400, or 640 x 480 with 4:3.
    EXPECT_NEAR(static_cast<double>(r.width) / r.height, c.fourThree ? 640.0 / 480 : 640.0 / 400, 0.01);
  }
}

// Worked by hand from the rule: whole scales where one above 1 fits (400 or 480 lines per scale
// step), else the widest whole column scale with the lines squeezed to at most a quarter less,
// else shrunk to the largest picture of the monitor's aspect (a screen saver's preview window).
INSTANTIATE_TEST_SUITE_P(
    Cases, PlacePicture,
    ::testing::Values(PlaceCase{"exact2x", 1280, 800, false, {0, 0, 1280, 800, 2}},
                      PlaceCase{"fullHd", 1920, 1080, false, {320, 140, 1280, 800, 2}},
                      PlaceCase{"fullHdThreeFits", 1920, 1200, false, {0, 0, 1920, 1200, 3}},
                      PlaceCase{"laptop", 1366, 768, false, {43, 0, 1280, 768, 2}},
                      PlaceCase{"laptop43", 1366, 768, true, {43, 0, 1280, 768, 2}},
                      PlaceCase{"tall43", 1920, 1200, true, {320, 120, 1280, 960, 2}},
                      PlaceCase{"small", 1000, 700, false, {180, 150, 640, 400, 1}},
                      PlaceCase{"tooFlatForTwo", 1300, 500, false, {330, 50, 640, 400, 1}},
                      PlaceCase{"flatScale1", 700, 300, false, {30, 0, 640, 300, 1}},
                      PlaceCase{"exact43", 640, 480, true, {0, 0, 640, 480, 1}},
                      PlaceCase{"narrow", 600, 400, false, {0, 12, 600, 375, 0}},
                      PlaceCase{"tooFlatToSqueeze", 700, 290, false, {118, 0, 464, 290, 0}},
                      PlaceCase{"preview", 400, 300, false, {0, 25, 400, 250, 0}},
                      PlaceCase{"preview43", 320, 240, true, {0, 0, 320, 240, 0}},
                      PlaceCase{"flatPreview", 320, 100, false, {80, 0, 160, 100, 0}}),
    [](const auto& info) { return std::string(info.param.what); });

struct SizeCase {
  const char* what;
  int scale;
  bool fourThree;
  PixelSize usable;
  PixelSize expected;
};

class WindowSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(WindowSize, AsAskedWhereItFitsElseTheLargestFit) {
  const SizeCase& c = GetParam();
  PixelSize s = windowSizeFor(c.scale, c.fourThree, c.usable);
  EXPECT_EQ(s.width, c.expected.width);
  EXPECT_EQ(s.height, c.expected.height);
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowSize,
                         ::testing::Values(SizeCase{"default", 2, false, {1920, 1050}, {1280, 800}},
                                           SizeCase{"scale1", 1, false, {1366, 740}, {640, 400}},
                                           SizeCase{"laptop", 2, false, {1366, 740}, {1280, 740}},
                                           SizeCase{"laptop43", 2, true, {1366, 740}, {1280, 740}},
                                           SizeCase{"threeTooTall", 3, false, {1920, 1050}, {1280, 800}},
                                           SizeCase{"fourThree", 2, true, {1920, 1050}, {1280, 960}},
                                           SizeCase{"scale4", 4, false, {3840, 2100}, {2560, 1600}}),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace regiscan
