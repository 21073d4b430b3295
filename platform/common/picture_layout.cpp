#include "platform/common/picture_layout.h"

#include <algorithm>

#include "services/screen.h"

namespace regiscan {

namespace {

// How far the lines may be squeezed to keep whole columns: below this, a smaller column scale looks better.
constexpr int kMinSqueezeNumerator = 3;
constexpr int kMinSqueezeDenominator = 4;

}  // namespace

int pictureHeight(int columnScale, bool fourThree) {
  // 4:3 shows each line 1.2 times taller: 480 output lines per 400 screen lines at column scale 1.
  return fourThree ? columnScale * kScreenHeight * 6 / 5 : columnScale * kScreenHeight;
}

PictureRect placePicture(int width, int height, bool fourThree) {
  PictureRect r;
  auto squeezeFits = [&](int columns) {
    int full = pictureHeight(columns, fourThree);
    return std::min(height, full) * kMinSqueezeDenominator >= full * kMinSqueezeNumerator;
  };
  int whole = std::min(width / kScreenWidth, height / pictureHeight(1, fourThree));
  if (whole >= 2) {
    r.columnScale = whole;
    r.width = kScreenWidth * whole;
    r.height = pictureHeight(whole, fourThree);
  } else if (width >= kScreenWidth && squeezeFits(1)) {
    int columns = width / kScreenWidth;
    while (columns > 1 && !squeezeFits(columns)) --columns;
    r.columnScale = columns;
    r.width = kScreenWidth * columns;
    r.height = std::min(height, pictureHeight(columns, fourThree));
  } else {
    // Too small for whole columns (a screen saver's preview): shrunk whole, keeping the aspect.
    r.columnScale = 0;
    r.width = std::min(width, height * kScreenWidth / pictureHeight(1, fourThree));
    r.height = r.width * pictureHeight(1, fourThree) / kScreenWidth;
  }
  r.width = std::max(r.width, 1);
  r.height = std::max(r.height, 1);
  r.x = (width - r.width) / 2;
  r.y = (height - r.height) / 2;
  return r;
}

PixelSize windowSizeFor(int scale, bool fourThree, PixelSize usable) {
  scale = std::max(scale, 1);
  int wantWidth = kScreenWidth * scale;
  int wantHeight = pictureHeight(scale, fourThree);
  if (wantWidth <= usable.width && wantHeight <= usable.height) return {wantWidth, wantHeight};
  PictureRect r =
      placePicture(std::min(usable.width, wantWidth), std::min(usable.height, wantHeight), fourThree);
  return {r.width, r.height};
}

}  // namespace regiscan
