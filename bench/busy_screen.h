#pragma once
// A screen for the benchmarks to compose and paint.

#include <optional>
#include <string>

#include "services/screen.h"

namespace regiscan {

// A screen as the scan cycle leaves it: a bar code of 95 modules on the page shown, a label, a
// full 78-column notice, and the graphics display on.
inline Screen busyScreen() {
  Screen screen;
  screen.openScreen();
  screen.selectScreen(kGraphicsMode, 0, 0);
  for (int module = 0; module < 95; module += 2)
    screen.fillBox(200 + 3 * module, 150, 202 + 3 * module, 240, kWhite);
  screen.setCursor(16, 26, 0);
  screen.writeText("\xBA\xDD\xCE\xDE\xB0\xC4\xDE\xDE\xB7\xDE\xDD \\158", false);  // a half-width label
  screen.setCursor(1, 1, std::nullopt);
  std::string notice;
  for (int i = 0; i < 39; ++i) notice += "\x82\xA0";  // full-width hiragana a
  screen.writeText(notice, true);
  return screen;
}

}  // namespace regiscan
