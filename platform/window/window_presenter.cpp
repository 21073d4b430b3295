#include "platform/window/window_presenter.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "platform/window/sdl_handles.h"
#include "platform/window/x11_errors.h"

namespace regiscan {

namespace {

// The cursor blinks on and off every so often on the final screen.
constexpr std::chrono::milliseconds kBlinkHalfPeriod{400};

}  // namespace

WindowPresenter::WindowPresenter(SDL_Window* window, bool fourThree)
    : window_(window), fourThree_(fourThree), blinkStart_(Clock::now()) {
  // The picture is painted line by line into the window's pixels. On X11 they go straight to the
  // server through shared memory, far cheaper than through OpenGL where the GL is a software one;
  // elsewhere SDL keeps them in a texture of its renderer.
  target_ = x11PixelTarget(window_);
  if (!target_) {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && std::strcmp(driver, "x11") == 0) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    target_ = sdlPixelTarget(window_);
  }
  if (!takeSurface()) throw std::runtime_error(sdlError("cannot draw in the window"));

  SDL_DisplayMode mode{};
  int refresh = 60;
  if (SDL_GetCurrentDisplayMode(std::max(SDL_GetWindowDisplayIndex(window_), 0), &mode) == 0 &&
      mode.refresh_rate > 0) {
    refresh = mode.refresh_rate;
  }
  frameInterval_ = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / refresh));
}

// The window's pixels at its present size, with the canvas the picture is painted on.
bool WindowPresenter::takeSurface() {
  if (!target_->take(canvas_)) return false;
  place_ = placePicture(canvas_.width, canvas_.height, fourThree_);
  samples_ = lineSamples(place_);
  surfaceStale_ = false;
  needRedraw_ = true;
  return true;
}

bool WindowPresenter::cursorLit(Clock::time_point wall) const {
  return ((wall - blinkStart_) / kBlinkHalfPeriod) % 2 == 0;
}

WindowPresenter::Clock::time_point WindowPresenter::nextWake(const Screen& screen, Clock::time_point deadline,
                                                             Clock::time_point wall) const {
  Clock::time_point wake = deadline;
  if (screen.version() != presentedVersion_ || needRedraw_ || surfaceStale_) {
    wake = std::min(wake, lastPresent_ + frameInterval_);
  }
  if (screen.cursor().visible) {
    auto halves = (wall - blinkStart_) / kBlinkHalfPeriod + 1;
    wake = std::min(wake, blinkStart_ + halves * kBlinkHalfPeriod);
  }
  return wake;
}

bool WindowPresenter::hasNews(const Screen& screen, Clock::time_point wall) const {
  bool lit = screen.cursor().visible && cursorLit(wall);
  return screen.version() != presentedVersion_ || lit != presentedLit_ || needRedraw_ || surfaceStale_;
}

void WindowPresenter::presentIfDue(const Screen& screen, Clock::time_point wall, bool force) {
  if (!force && !hasNews(screen, wall)) return;
  bool lit = screen.cursor().visible && cursorLit(wall);
  bool changed = screen.version() != presentedVersion_ || lit != presentedLit_;
  if (!force && wall < lastPresent_ + frameInterval_) return;
  if (xDisplayLost()) return;
  if (surfaceStale_ && !takeSurface()) return;
  MonitorComposer::Changes changes;
  if (changed || force || composer_.image().empty()) {
    changes = composer_.compose(screen, lit);
    presentedVersion_ = screen.version();
    presentedLit_ = lit;
  }

  target_->ready();
  if (needRedraw_) {
    paintAll(composer_.image(), place_, canvas_);
    target_->show({SDL_Rect{0, 0, canvas_.width, canvas_.height}});
  } else if (!paintChangedLines(changes) && !force) {
    return;
  }
  lastPresent_ = wall;
  needRedraw_ = false;
}

// Repaints only the pixels that changed: most composes change a row of text or the box of a code.
bool WindowPresenter::paintChangedLines(const MonitorComposer::Changes& changes) {
  std::vector<SDL_Rect> rects;
  for (const LineArea& area : changedAreas(changes)) {
    RowSpan span =
        paintLines(composer_.image(), place_, samples_, area.firstLine, area.lastLine, area.columns, canvas_);
    if (span.last < span.first) continue;
    OutputColumns painted = outputColumns(place_, area.columns);
    rects.push_back(
        SDL_Rect{painted.first, span.first, painted.last - painted.first + 1, span.last - span.first + 1});
  }
  target_->show(rects);
  return !rects.empty();
}

}  // namespace regiscan
