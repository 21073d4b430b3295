#pragma once
// Where the 640 x 400 monitor image goes in a window: columns always a whole number of pixels wide,
// so every bar of a code keeps its width, and lines stretched as the aspect asks.

namespace regiscan {

// The picture's place in an output area, in output pixels.
struct PictureRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  int columnScale = 1;  // output pixels per screen column; 0 when the area is narrower than 640
  friend bool operator==(const PictureRect&, const PictureRect&) = default;
};

struct PixelSize {
  int width = 0;
  int height = 0;
};

// The height of the picture at `columnScale` pixels per column: 400 lines, or 480 with 4:3.
int pictureHeight(int columnScale, bool fourThree);

// The picture in an output of `width` x `height`, centred with black around it: the largest whole
// scale that fits; where no whole scale above 1 fits, the widest whole column scale with the lines
// squeezed to the height (never below three quarters of their height); where not even that fits,
// shrunk to the largest size of the same aspect.
PictureRect placePicture(int width, int height, bool fourThree);

// The window's first size for `scale` on a desktop whose usable area is `usable`: the picture at
// that scale, or the largest fit of placePicture when it does not fit.
PixelSize windowSizeFor(int scale, bool fourThree, PixelSize usable);

}  // namespace regiscan
