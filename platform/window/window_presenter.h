#pragma once
// The monitor image in a window's pixels: fitted to the window's size, only the lines that
// changed repainted, no more often than the display refreshes, with the cursor blinking.

#include <SDL.h>

#include <chrono>
#include <memory>

#include "platform/common/picture_presenter.h"
#include "platform/window/pixel_target.h"
#include "services/screen.h"

namespace regiscan::window {

class WindowPresenter {
 public:
  using Clock = std::chrono::steady_clock;

  // Paints into `window` (which outlives the presenter) as large as `scale` says, the 400 lines 1.2
  // times taller with `fourThree`, on X11 and Wayland through shared memory of its own where it can,
  // else through SDL's window surface; throws std::runtime_error when the window's pixels cannot be had.
  WindowPresenter(SDL_Window* window, bool fourThree, PictureScale scale);

  // The window's size has changed: its pixels are taken afresh before the next picture.
  void sizeChanged() {
    surfaceStale_ = true;
    picture_.exposed();
  }
  // The window's pixels were lost (shown, exposed, restored): the next picture is painted whole.
  void exposed() { picture_.exposed(); }
  // Whether the pictures go to the display server without SDL (which then needs no wake-ups of its
  // own to show them).
  bool direct() const { return direct_; }
  // The cursor's blink starts afresh, lit, at `wall`.
  void restartBlink(Clock::time_point wall) { picture_.restartBlink(wall); }

  // Whether a picture presented at `wall` would differ from the one on view: the screen changed,
  // the cursor blinked or the window needs painting.
  bool hasNews(const Screen& screen, Clock::time_point wall) const { return picture_.hasNews(screen, wall); }
  // Whether the picture on view is of `screen` as it is.
  bool shows(const Screen& screen) const { return picture_.shows(screen); }
  // Shows `screen` when it changed, the cursor blinked or the window needs it, and a frame is due;
  // with `force`, at once.
  void presentIfDue(const Screen& screen, Clock::time_point wall, bool force = false);
  // The wall time, not after `deadline`, at which presentIfDue has something to do.
  Clock::time_point nextWake(const Screen& screen, Clock::time_point deadline, Clock::time_point wall) const {
    return picture_.nextWake(screen, deadline, wall);
  }

 private:
  bool takeSurface();

  SDL_Window* window_;
  bool fourThree_;
  PictureScale scale_;
  std::unique_ptr<PixelTarget> target_;
  bool direct_ = false;
  bool surfaceStale_ = true;
  PicturePresenter picture_;
};

}  // namespace regiscan::window
