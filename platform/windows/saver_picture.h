#pragma once
// The monitor image as the saver's window shows it: 32-bit pixels (0x00RRGGBB, blue first in
// memory, as a Windows DIB holds them), placed at the largest whole scale that fits with black
// around, or shrunk whole, each pixel the average of the screen pixels it covers, where not even
// the screen's own size fits (the settings dialog's small monitor).

#include <cstdint>
#include <vector>

#include "services/monitor_image.h"

namespace regiscan::windows {

// Where the picture goes in an area of `width` x `height`, in the area's pixels.
struct SaverPlace {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  int scale = 0;  // whole output pixels per screen pixel; 0 when the picture is shrunk
  friend bool operator==(const SaverPlace&, const SaverPlace&) = default;
};

// The picture centred in the area: at the largest whole scale that fits; shrunk to the largest
// size of the screen's aspect (at least 1 x 1) where the area is smaller than 640 x 400.
SaverPlace placeSaverPicture(int width, int height);

// Copies the lines first to last (inclusive) of `image` into `pixels`, 640 per line.
void copyLines(const MonitorImage& image, int first, int last, std::vector<std::uint32_t>& pixels);

// `image` shrunk to `width` x `height` (each at most the screen's): every output pixel is the
// average, weighted by the area covered and rounded to the nearest, of the screen pixels under it.
void shrinkPicture(const MonitorImage& image, int width, int height, std::vector<std::uint32_t>& pixels);

}  // namespace regiscan::windows
