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

}  // namespace regiscan::windows
