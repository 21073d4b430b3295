#pragma once
// The monitor image shrunk as the saver's preview shows it (the settings dialog's small monitor):
// 32-bit pixels (0x00RRGGBB, blue first in memory, as a Windows DIB holds them), each the average
// of the screen pixels it covers.

#include <span>
#include <vector>

#include "platform/common/picture_layout.h"
#include "platform/common/picture_painter.h"
#include "services/monitor_image.h"

namespace regiscan::windows {

// `image` shrunk into `place` of `canvas` (at most the screen's size): every output pixel is the
// average, weighted by the area covered and rounded to the nearest, of the screen pixels under it.
void shrinkPicture(const MonitorImage& image, const PictureRect& place, Canvas& canvas);

// A rectangle of the desktop in screen pixels, right and bottom outside it (as Windows' RECT).
struct ScreenArea {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// Where the picture goes in a window that covers `window`, in the window's pixels: on each of
// `monitors` when `everyMonitor`, else on the main one alone (the one whose top left is the
// desktop's origin, else the first), each placed by `scale` within its monitor's part of the
// window. Monitors outside the window, or of no size, get none.
std::vector<PictureRect> monitorPlaces(const ScreenArea& window, std::span<const ScreenArea> monitors,
                                       bool everyMonitor, PictureScale scale);
}  // namespace regiscan::windows
