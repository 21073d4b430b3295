#pragma once
// The monitor image shrunk as the saver's preview shows it (the settings dialog's small monitor):
// 32-bit pixels (0x00RRGGBB, blue first in memory, as a Windows DIB holds them), each the average
// of the screen pixels it covers.

#include "platform/common/picture_layout.h"
#include "platform/common/picture_painter.h"
#include "services/monitor_image.h"

namespace regiscan::windows {

// `image` shrunk into `place` of `canvas` (at most the screen's size): every output pixel is the
// average, weighted by the area covered and rounded to the nearest, of the screen pixels under it.
void shrinkPicture(const MonitorImage& image, const PictureRect& place, Canvas& canvas);

}  // namespace regiscan::windows
