#include "platform/windows/saver_picture.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "services/screen.h"

namespace regiscan::windows {

namespace {

// How much of source pixel `s` (of `sourceSize`) output pixel `d` (of `outSize`) covers, in units
// where a source pixel is `outSize` long and an output pixel `sourceSize` long.
struct Cover {
  int source;
  int weight;
};

// For each output pixel, the source pixels under it with their weights (adding up to sourceSize).
std::vector<std::vector<Cover>> covers(int sourceSize, int outSize) {
  std::vector<std::vector<Cover>> all(static_cast<std::size_t>(outSize));
  for (int d = 0; d < outSize; ++d) {
    // Both sizes are scaled up so that pixel edges fall on whole numbers. With 640 source and 256
    // output pixels, output 0 spans 0 to 640 and takes sources 0, 1 and 2 with weights 256, 256
    // and 128, together 640.
    long long from = static_cast<long long>(d) * sourceSize;
    long long to = from + sourceSize;
    for (long long s = from / outSize; s * outSize < to; ++s) {
      long long overlap = std::min(to, (s + 1) * outSize) - std::max(from, s * outSize);
      if (overlap > 0)
        all[static_cast<std::size_t>(d)].push_back({static_cast<int>(s), static_cast<int>(overlap)});
    }
  }
  return all;
}

}  // namespace

void shrinkPicture(const MonitorImage& image, const PictureRect& place, Canvas& canvas) {
  const int width = std::clamp(place.width, 1, kScreenWidth);
  const int height = std::clamp(place.height, 1, kScreenHeight);
  const auto across = covers(kScreenWidth, width);
  const auto down = covers(kScreenHeight, height);
  // Each output pixel's channels summed with their weights across and down, then divided by the
  // whole weight (640 x 400) at the end.
  std::vector<std::int64_t> sums(static_cast<std::size_t>(width) * 3);
  const std::int64_t area = static_cast<std::int64_t>(kScreenWidth) * kScreenHeight;
  for (int oy = 0; oy < height; ++oy) {
    std::fill(sums.begin(), sums.end(), 0);
    for (const Cover& row : down[static_cast<std::size_t>(oy)]) {
      const std::uint8_t* line = image.data() + static_cast<std::size_t>(row.source) * kScreenWidth * 3;
      for (int ox = 0; ox < width; ++ox) {
        std::int64_t r = 0, g = 0, b = 0;
        for (const Cover& col : across[static_cast<std::size_t>(ox)]) {
          const std::uint8_t* p = line + static_cast<std::size_t>(col.source) * 3;
          r += p[0] * col.weight;
          g += p[1] * col.weight;
          b += p[2] * col.weight;
        }
        std::int64_t* s = sums.data() + static_cast<std::size_t>(ox) * 3;
        s[0] += r * row.weight;
        s[1] += g * row.weight;
        s[2] += b * row.weight;
      }
    }
    std::uint32_t* out = canvas.pixels + static_cast<std::ptrdiff_t>(place.y + oy) * canvas.pitch + place.x;
    for (int ox = 0; ox < width; ++ox) {
      const std::int64_t* s = sums.data() + static_cast<std::size_t>(ox) * 3;
      auto channel = [&](int i) { return static_cast<std::uint32_t>((s[i] + area / 2) / area); };
      out[ox] = channel(0) << 16 | channel(1) << 8 | channel(2);
    }
  }
}

std::vector<PictureRect> monitorPlaces(const ScreenArea& window, std::span<const ScreenArea> monitors,
                                       bool everyMonitor, PictureScale scale) {
  std::vector<PictureRect> places;
  auto place = [&](const ScreenArea& monitor) {
    // The monitor's part of the window: a monitor may reach past a window that has not yet
    // followed a change of the desktop.
    int left = std::max(monitor.left, window.left), top = std::max(monitor.top, window.top);
    int right = std::min(monitor.right, window.right), bottom = std::min(monitor.bottom, window.bottom);
    if (right <= left || bottom <= top) return;
    PictureRect rect = placePicture(right - left, bottom - top, false, scale);
    rect.x += left - window.left;
    rect.y += top - window.top;
    places.push_back(rect);
  };
  if (everyMonitor) {
    for (const ScreenArea& monitor : monitors) place(monitor);
    return places;
  }
  auto main = std::find_if(monitors.begin(), monitors.end(),
                           [](const ScreenArea& m) { return m.left == 0 && m.top == 0; });
  if (main == monitors.end()) main = monitors.begin();
  if (main != monitors.end()) place(*main);
  return places;
}

}  // namespace regiscan::windows
