#pragma once
// The monitor image as the saver's window shows it: 32-bit pixels (0x00RRGGBB, blue first in
// memory, as a Windows DIB holds them), placed at the largest whole scale that fits with black
// around, or shrunk whole, each pixel the average of the screen pixels it covers, where not even
// the screen's own size fits (the settings dialog's small monitor).

#include "platform/common/picture_layout.h"
#include "platform/common/picture_painter.h"
#include "services/monitor_image.h"

namespace regiscan::windows {

// The picture centred in an area of `width` x `height`, in the area's pixels: at the largest whole
// scale that fits (columns and lines alike); shrunk to the largest size of the screen's aspect (at
// least 1 x 1, column scale 0) where the area is smaller than 640 x 400.
PictureRect placeSaverPicture(int width, int height);

// `image` shrunk into `place` of `canvas` (at most the screen's size): every output pixel is the
// average, weighted by the area covered and rounded to the nearest, of the screen pixels under it.
void shrinkPicture(const MonitorImage& image, const PictureRect& place, Canvas& canvas);

}  // namespace regiscan::windows
