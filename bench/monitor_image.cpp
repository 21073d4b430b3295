/*
 * Times how a screen is turned into the monitor picture, from scratch by composeMonitorImage and
 * through a MonitorComposer kept across calls. Each benchmark prepares its screen before the timed
 * loop. The composer ones also compose once there, so the first picture is not timed, and then
 * alter the screen before every call.
 */
#include "services/monitor_image.h"

#include <benchmark/benchmark.h>

#include <string>

#include "busy_screen.h"
#include "services/screen.h"

namespace regiscan {
namespace {

void BM_ComposeMonitorImage(benchmark::State& state) {
  Screen screen = busyScreen();
  MonitorImage image;
  for (auto _ : state) {
    composeMonitorImage(screen, true, image);
    benchmark::DoNotOptimize(image.data());
  }
}
BENCHMARK(BM_ComposeMonitorImage)->Unit(benchmark::kMicrosecond);

// What a live face composes after one change of a row: the label rewritten, the rest as it was.
void BM_ComposerAfterALabelChange(benchmark::State& state) {
  Screen screen = busyScreen();
  MonitorComposer composer;
  composer.compose(screen, false);
  bool odd = false;
  for (auto _ : state) {
    screen.setCursor(16, 26, std::nullopt);
    // Both texts are four bytes and land on the same cells, so each overwrites the other whole and
    // every pass brings a real change.
    screen.writeText(odd ? "\\158" : "\\169", false);
    odd = !odd;
    benchmark::DoNotOptimize(composer.compose(screen, false).bands);
  }
}
BENCHMARK(BM_ComposerAfterALabelChange)->Unit(benchmark::kMicrosecond);

// A page swap: the code on view goes and another comes.
void BM_ComposerAfterAPageSwap(benchmark::State& state) {
  Screen screen = busyScreen();
  screen.selectScreen(std::nullopt, 1, 1);
  // Odd modules here against busyScreen's even ones: module 0 fills x 200 to 202, module 1 203 to
  // 205, so the two pages share no bar.
  for (int module = 1; module < 95; module += 2)
    screen.fillBox(200 + 3 * module, 150, 202 + 3 * module, 240, kWhite);
  MonitorComposer composer;
  composer.compose(screen, false);
  // Matches the page selected above, so the first timed pass already swaps, to page 0.
  int shown = 1;
  for (auto _ : state) {
    shown = 1 - shown;
    screen.selectScreen(std::nullopt, 1 - shown, shown);
    benchmark::DoNotOptimize(composer.compose(screen, false).bands);
  }
}
BENCHMARK(BM_ComposerAfterAPageSwap)->Unit(benchmark::kMicrosecond);

void BM_ComposeFullTextPlane(benchmark::State& state) {
  Screen screen;
  screen.openScreen();
  screen.selectScreen(kGraphicsMode, 0, 0);
  screen.fillBox(0, 0, 639, 399, 2);
  std::string row;
  // 40 characters of two columns fill an 80-column row.
  for (int i = 0; i < 40; ++i) row += "\x8A\xBF";  // full-width kanji in every cell
  for (int r = 1; r <= 24; ++r) {
    screen.setCursor(r, 1, std::nullopt);
    screen.writeText(row, false);
  }
  MonitorImage image;
  for (auto _ : state) {
    composeMonitorImage(screen, false, image);
    benchmark::DoNotOptimize(image.data());
  }
}
BENCHMARK(BM_ComposeFullTextPlane)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace regiscan
