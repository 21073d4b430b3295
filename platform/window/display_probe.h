#pragma once
// Whether a window can open, found out with the display's own client library before SDL is
// started: SDL falls back to an off-screen driver when the X server is gone, and crashes on a
// Wayland compositor that offers no seat.

#include <string>

namespace regiscan::window {

// What a look at the displays the environment names found.
struct DisplayProbe {
  // The SDL video driver to start ("x11", "wayland"), or "" when no display answers; a driver the
  // user chose in SDL_VIDEODRIVER other than these two is kept as chosen.
  std::string driver;
  // Why no display answers, in a few words for a message ("the X display :5 cannot be opened").
  std::string problem;
};

// Looks at the X display in DISPLAY and the Wayland display in WAYLAND_DISPLAY (or SDL_VIDEODRIVER's
// choice alone), X first as SDL does; a Wayland display counts only when it offers a seat.
DisplayProbe probeDisplays();

}  // namespace regiscan::window

struct SDL_Window;

namespace regiscan::window {

// Whether the Wayland connection of `window` has failed (the compositor went away); false for a
// window on another driver.
bool waylandConnectionLost(SDL_Window* window);

}  // namespace regiscan::window
