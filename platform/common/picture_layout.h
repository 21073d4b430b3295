#pragma once
// Where the 640 x 400 monitor image goes in a face's output: as large as fits, centred on black,
// with whole columns (every bar of a code keeping its width) where those fill nearly as much.

namespace regiscan {

// How large a face shows the picture.
struct PictureScale {
  enum class Rule {
    fit,    // as large as fits, drawn sharp: whole columns where they fill nearly as much
    whole,  // the largest square whole-pixel scale that fits
    fixed,  // `fixed` pixels per pixel where that fits, else as whole
  };
  Rule rule = Rule::fit;
  int fixed = 2;
  friend bool operator==(const PictureScale&, const PictureScale&) = default;
};

// The picture's place in an output area, in output pixels.
struct PictureRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  // Output pixels per screen column; 0 where the columns are not whole (fitted or shrunk).
  int columnScale = 1;
  // At a scale of at least 1 that is not whole: every output pixel the area-weighted mean of the
  // screen pixels it covers, so that only the pixels on an edge between two screen pixels blend.
  bool fitted = false;
  // Smaller than the screen: shrunk whole, as a preview.
  bool shrunk() const { return columnScale == 0 && !fitted; }
  friend bool operator==(const PictureRect&, const PictureRect&) = default;
};

struct PixelSize {
  int width = 0;
  int height = 0;
};

// The height of the picture at `columnScale` pixels per column: 400 lines, or 480 with 4:3.
int pictureHeight(int columnScale, bool fourThree);

// The picture in an output of `width` x `height`, centred with black around it, by `scale`.
// fit: the largest whole scale where it fills at least 90 % of the largest rectangle of the
// picture's aspect that fits; else the widest whole column scale with the lines squeezed to the
// height (never below three quarters of their height) where one fits; else that largest rectangle,
// fitted. whole: the largest whole scale. fixed: that scale where it fits, else as whole. Where not
// even scale 1 fits, every rule shrinks the picture to the largest size of its aspect.
PictureRect placePicture(int width, int height, bool fourThree, PictureScale scale = {});

// The first size of a window that shows the picture by `scale` on a desktop whose usable area is
// `usable`: the picture at twice the screen's size (at its fixed scale, for a fixed one), or the
// picture placePicture puts in the usable area where that does not fit.
PixelSize windowSizeFor(PictureScale scale, bool fourThree, PixelSize usable);

}  // namespace regiscan
