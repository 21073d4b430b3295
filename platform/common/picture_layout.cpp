#include "platform/common/picture_layout.h"

#include <algorithm>

#include "services/screen.h"

namespace regiscan {

namespace {

// How far the lines may be squeezed to keep whole columns: below this, a smaller column scale looks better.
constexpr int kMinSqueezeNumerator = 3;
constexpr int kMinSqueezeDenominator = 4;
// A window of its own opens at this scale where no fixed one is asked for.
constexpr int kOpeningScale = 2;
// Whole columns are kept where they fill this share of what the picture could fill.
constexpr int kWholeFillPercent = 90;

PictureRect centred(PictureRect r, int width, int height) {
  r.width = std::max(r.width, 1);
  r.height = std::max(r.height, 1);
  r.x = (width - r.width) / 2;
  r.y = (height - r.height) / 2;
  return r;
}

// The largest rectangle of the picture's aspect in the area, at least 1 x 1.
PixelSize largestFit(int width, int height, bool fourThree) {
  const int tall = pictureHeight(1, fourThree);
  int w = std::min(width, height * kScreenWidth / tall);
  return {std::max(w, 1), std::max(w * tall / kScreenWidth, 1)};
}

// Square whole pixels at `scale`, or shrunk where scale 1 does not fit.
PictureRect wholeOrShrunk(int scale, int width, int height, bool fourThree) {
  PictureRect r;
  if (scale >= 1) {
    r.columnScale = scale;
    r.width = kScreenWidth * scale;
    r.height = pictureHeight(scale, fourThree);
  } else {
    // Too small for whole columns (a screen saver's preview): shrunk whole, keeping the aspect.
    PixelSize fit = largestFit(width, height, fourThree);
    r.columnScale = 0;
    r.width = fit.width;
    r.height = fit.height;
  }
  return r;
}

}  // namespace

int pictureHeight(int columnScale, bool fourThree) {
  // 4:3 shows each line 1.2 times taller: 480 output lines per 400 screen lines at column scale 1.
  return fourThree ? columnScale * kScreenHeight * 6 / 5 : columnScale * kScreenHeight;
}

PictureRect placePicture(int width, int height, bool fourThree, PictureScale scale) {
  const int whole = std::max(0, std::min(width / kScreenWidth, height / pictureHeight(1, fourThree)));
  if (scale.rule == PictureScale::Rule::fixed && scale.fixed <= whole)
    return centred(wholeOrShrunk(std::max(scale.fixed, 1), width, height, fourThree), width, height);
  if (scale.rule != PictureScale::Rule::fit)
    return centred(wholeOrShrunk(whole, width, height, fourThree), width, height);
  const PixelSize fit = largestFit(width, height, fourThree);
  if (whole >= 1 && kScreenWidth * whole * 100 >= fit.width * kWholeFillPercent)
    return centred(wholeOrShrunk(whole, width, height, fourThree), width, height);
  // Wider whole columns with the lines squeezed to the height: they fill all of it.
  for (int columns = width / kScreenWidth; columns > whole; --columns) {
    const int full = pictureHeight(columns, fourThree);
    if (height * kMinSqueezeDenominator < full * kMinSqueezeNumerator) continue;
    PictureRect r;
    r.columnScale = columns;
    r.width = kScreenWidth * columns;
    r.height = height;
    return centred(r, width, height);
  }
  if (whole < 1) return centred(wholeOrShrunk(0, width, height, fourThree), width, height);
  PictureRect r;
  r.columnScale = 0;
  r.fitted = true;
  r.width = fit.width;
  r.height = fit.height;
  return centred(r, width, height);
}

PixelSize windowSizeFor(PictureScale scale, bool fourThree, PixelSize usable) {
  const bool fixed = scale.rule == PictureScale::Rule::fixed;
  const int opening = fixed ? std::max(scale.fixed, 1) : kOpeningScale;
  int wantWidth = kScreenWidth * opening;
  int wantHeight = pictureHeight(opening, fourThree);
  if (wantWidth <= usable.width && wantHeight <= usable.height) return {wantWidth, wantHeight};
  // A fixed scale that does not fit shows as whole does.
  if (fixed) scale.rule = PictureScale::Rule::whole;
  PictureRect r =
      placePicture(std::min(usable.width, wantWidth), std::min(usable.height, wantHeight), fourThree, scale);
  return {r.width, r.height};
}

}  // namespace regiscan
