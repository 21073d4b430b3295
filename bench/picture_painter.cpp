#include "platform/common/picture_painter.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "busy_screen.h"
#include "services/screen.h"

namespace regiscan {
namespace {

// The picture a face paints: a screen as the scan cycle leaves it.
MonitorImage codeImage() {
  MonitorImage image;
  composeMonitorImage(busyScreen(), false, image);
  return image;
}

// The screens the faces fill: whole columns at 2, squeezed lines (1366 x 768), three columns with
// squeezed lines (1920 x 1080), and fitted (a small window, a phone).
constexpr int kSizes[][2] = {{1280, 800}, {1366, 768}, {1920, 1080}, {1000, 700}, {1170, 2532}};

// All of the picture, as after a resize.
void BM_PaintAll(benchmark::State& state) {
  const int width = kSizes[state.range(0)][0], height = kSizes[state.range(0)][1];
  MonitorImage image = codeImage();
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
  Canvas canvas{width, height, width, pixels.data()};
  const PictureRect place = placePicture(width, height, false);
  for (auto _ : state) {
    paintAll(image, place, canvas);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetLabel(std::to_string(width) + "x" + std::to_string(height));
}
BENCHMARK(BM_PaintAll)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

// The box of a code repainted, as at every pass, with the samples worked out once for the size.
void BM_PaintCodeBox(benchmark::State& state) {
  const int width = kSizes[state.range(0)][0], height = kSizes[state.range(0)][1];
  MonitorImage image = codeImage();
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
  Canvas canvas{width, height, width, pixels.data()};
  const PictureRect place = placePicture(width, height, false);
  const PictureSamples samples = pictureSamples(place);
  for (auto _ : state) {
    paintLines(image, place, samples, 150, 240, ColumnRange{200, 487}, canvas);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetLabel(std::to_string(width) + "x" + std::to_string(height));
}
BENCHMARK(BM_PaintCodeBox)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace regiscan
