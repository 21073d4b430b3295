#include "platform/window/window_presenter.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "platform/common/picture_layout.h"
#include "platform/window/sdl_handles.h"
#include "platform/window/x11_errors.h"

namespace regiscan::window {

namespace {

// A frame of the display that shows `window`, 60 a second where it does not say.
WindowPresenter::Clock::duration displayFrame(SDL_Window* window) {
  SDL_DisplayMode mode{};
  int refresh = 60;
  if (SDL_GetCurrentDisplayMode(std::max(SDL_GetWindowDisplayIndex(window), 0), &mode) == 0 &&
      mode.refresh_rate > 0) {
    refresh = mode.refresh_rate;
  }
  return std::chrono::duration_cast<WindowPresenter::Clock::duration>(
      std::chrono::duration<double>(1.0 / refresh));
}

}  // namespace

WindowPresenter::WindowPresenter(SDL_Window* window, bool fourThree, PictureScale scale)
    : window_(window), fourThree_(fourThree), scale_(scale), picture_(Clock::now(), Clock::duration::zero()) {
  // The picture is painted line by line into the window's pixels. On X11 and Wayland they go
  // straight to the server through shared memory, far cheaper than through OpenGL where the GL is a
  // software one; elsewhere SDL keeps them in a texture of its renderer.
  target_ = x11PixelTarget(window_);
  if (!target_) target_ = waylandPixelTarget(window_);
  direct_ = target_ != nullptr;
  if (!target_) {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && std::strcmp(driver, "x11") == 0) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    target_ = sdlPixelTarget(window_);
  }
  if (!takeSurface()) throw std::runtime_error(sdlError("cannot draw in the window"));
  picture_.setFrameInterval(displayFrame(window_));
}

// The window's pixels at its present size, with the canvas the picture is painted on.
bool WindowPresenter::takeSurface() {
  Canvas canvas;
  if (!target_->take(canvas)) return false;
  picture_.paintOn(canvas, placePicture(canvas.width, canvas.height, fourThree_, scale_));
  surfaceStale_ = false;
  return true;
}

void WindowPresenter::presentIfDue(const Screen& screen, Clock::time_point wall, bool force) {
  if (!picture_.due(screen, wall, force)) return;
  if (xDisplayLost()) return;
  if (surfaceStale_ && !takeSurface()) return;
  MonitorComposer::Changes changes = picture_.compose(screen, wall, force);
  if (!target_->ready() && !takeSurface()) return;
  target_->show(picture_.paint(changes, wall, force));
}

}  // namespace regiscan::window
