#pragma once
// The monitor image painted into a face's pixels at the place picture_layout chose: every column
// widened by the same whole number of pixels with nearest pixels, then the lines alone stretched
// to the height with linear filtering, as a texture scaled by an integer and then stretched only
// vertically would show them; or, fitted, each output pixel the mean of the screen pixels under it
// weighted by the area it covers of each, so that a screen pixel is a block of whole output pixels
// with at most one blended pixel at each of its edges.

#include <cstdint>
#include <vector>

#include "platform/common/picture_layout.h"
#include "services/monitor_image.h"

namespace regiscan {

// Where one output row (or, fitted, one output column) of the picture takes its colour: line
// (column) `upper` of the monitor image blended with line (column) `lower` by lowerWeight / 256.
struct LineSample {
  int upper = 0;
  int lower = 0;
  int lowerWeight = 0;  // 0 to 256
};

// The sample of output row `row` (0 at the picture's top) of a picture placed as `place`.
LineSample lineSample(const PictureRect& place, int row);

// The samples of all output rows of a picture placed as `place`, from its top row down.
std::vector<LineSample> lineSamples(const PictureRect& place);

// The samples of all output columns of a fitted picture, from its left column on; empty for a
// picture of whole columns or a shrunk one.
std::vector<LineSample> columnSamples(const PictureRect& place);

// Output pixels as 0x00RRGGBB words, `pitch` words from one row to the next; a picture's place
// is given in these pixels. The canvas does not own them.
struct Canvas {
  int width = 0;
  int height = 0;
  int pitch = 0;
  std::uint32_t* pixels = nullptr;
};

// A rectangle of a canvas's pixels.
struct CanvasRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// The output rows painted by one call, first to last (empty when first > last).
struct RowSpan {
  int first = 0;
  int last = -1;
};

// Repaints the output rows of `place` whose samples read a monitor-image line from `firstLine` to
// `lastLine`; returns the span of output rows painted.
RowSpan paintLines(const MonitorImage& image, const PictureRect& place, int firstLine, int lastLine,
                   Canvas& canvas);
// Screen columns from `first` to `last`, both included.
struct ColumnRange {
  int first = 0;
  int last = kScreenWidth - 1;
};

// Output columns of a canvas from `first` to `last`, both included.
struct OutputColumns {
  int first = 0;
  int last = -1;
};

// The output columns that screen columns `columns` of a picture placed as `place` cover: the
// picture's whole width where it is narrower than the screen.
OutputColumns outputColumns(const PictureRect& place, ColumnRange columns);

// The samples of a picture's output rows and columns, worked out once for each place.
struct PictureSamples {
  std::vector<LineSample> rows;
  std::vector<LineSample> columns;
};
PictureSamples pictureSamples(const PictureRect& place);

// The same, only in the output columns of `columns`, with `samples` the pictureSamples of `place`
// worked out once for many calls.
RowSpan paintLines(const MonitorImage& image, const PictureRect& place, const PictureSamples& samples,
                   int firstLine, int lastLine, ColumnRange columns, Canvas& canvas);

// Lines `firstLine` to `lastLine` in screen columns `columns`: a part of the picture repainted and
// shown as one.
struct LineArea {
  int firstLine = 0;
  int lastLine = -1;
  ColumnRange columns;
};

// Areas, top to bottom and apart, that hold every changed pixel of `changes` and few others: a run
// of changed lines is split where one area over all of it would take in many unchanged pixels (two
// codes, one above and beside the other), and kept whole where the lines differ only a little.
std::vector<LineArea> changedAreas(const MonitorComposer::Changes& changes);

// Fills the whole canvas black and paints the whole picture.
void paintAll(const MonitorImage& image, const PictureRect& place, Canvas& canvas);

}  // namespace regiscan
