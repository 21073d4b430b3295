// The screen operations a pass makes most: drawing a bar module, clearing a page, a whole code.
#include "services/screen.h"

#include <benchmark/benchmark.h>

namespace {

using regiscan::Screen;

Screen graphicsScreen() {
  Screen s;
  s.openScreen();
  s.selectScreen(regiscan::kGraphicsMode, 0, 1);
  return s;
}

// A 13-digit code's 30 or so bars, 3 x 91 pixels each, then clearing the page.
void drawCode(Screen& s) {
  for (int m = 0; m < 95; m += 3) s.fillBox(224 + 3 * m, 144, 226 + 3 * m, 234, regiscan::kWhite);
}

void BM_FillBoxModule(benchmark::State& state) {
  Screen s = graphicsScreen();
  int i = 0;
  for (auto _ : state) {
    s.fillBox(224 + 3 * (i % 95), 144, 226 + 3 * (i % 95), 234, regiscan::kWhite);
    if (++i % 1024 == 0) s.clearGraphics();
  }
}
BENCHMARK(BM_FillBoxModule);

void BM_ClearGraphicsAfterACode(benchmark::State& state) {
  Screen s = graphicsScreen();
  for (auto _ : state) {
    state.PauseTiming();
    drawCode(s);
    state.ResumeTiming();
    s.clearGraphics();
  }
}
BENCHMARK(BM_ClearGraphicsAfterACode);

// Drawing, looking at the pixels (as presenting a frame does) and clearing again.
void BM_CodePaintedAndCleared(benchmark::State& state) {
  Screen s = graphicsScreen();
  for (auto _ : state) {
    drawCode(s);
    benchmark::DoNotOptimize(s.pixel(0, 224, 144));
    s.clearGraphics();
    benchmark::DoNotOptimize(s.pixel(0, 224, 144));
  }
}
BENCHMARK(BM_CodePaintedAndCleared);

}  // namespace
