#pragma once
// The monitor image presented in a face's pixels: composed when the screen changed or the cursor
// blinked, only the pixels that changed painted again, no more often than a frame interval. The
// face owns the pixels (a canvas) and shows the rectangles of it that it is handed.

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/common/picture_layout.h"
#include "platform/common/picture_painter.h"
#include "services/cursor_blink.h"
#include "services/monitor_image.h"
#include "services/screen.h"

namespace regiscan {

class PicturePresenter {
 public:
  using Clock = std::chrono::steady_clock;
  // Paints the whole of `image` shrunk into `place` of `canvas` (a place narrower than the screen).
  using ShrunkPainter =
      std::function<void(const MonitorImage& image, const PictureRect& place, Canvas& canvas)>;

  // Pictures no closer together than `frameInterval` unless forced, the cursor's blink starting at
  // `start`. A picture narrower than the screen is painted as picture_painter paints it, or with
  // `shrunk` whole at every change when one is given.
  PicturePresenter(Clock::time_point start, Clock::duration frameInterval, ShrunkPainter shrunk = {});

  // Paints on `canvas` (whose pixels stay valid until the next call) with the picture at `place`
  // from now on; the next picture is painted whole.
  void paintOn(const Canvas& canvas, const PictureRect& place);
  void setFrameInterval(Clock::duration interval) { frameInterval_ = interval; }
  // The canvas's pixels were lost: the next picture is painted whole.
  void exposed() { needRedraw_ = true; }
  // Whether the next picture is painted whole.
  bool redrawDue() const { return needRedraw_; }
  // The cursor's blink starts afresh, lit, at `wall`.
  void restartBlink(Clock::time_point wall) { blink_.restart(wall); }

  // Whether a picture presented at `wall` would differ from the one on view: the screen changed,
  // the cursor blinked or the canvas needs painting.
  bool hasNews(const Screen& screen, Clock::time_point wall) const;
  // Whether the picture on view is of `screen` as it is.
  bool shows(const Screen& screen) const { return presentedVersion_ == screen.version(); }
  // Whether a picture is due at `wall`: news, and a frame interval since the last one; with
  // `force`, always.
  bool due(const Screen& screen, Clock::time_point wall, bool force) const {
    return force || (hasNews(screen, wall) && wall >= lastPresent_ + frameInterval_);
  }
  // The wall time, not after `deadline`, at which a picture falls due or the cursor blinks.
  Clock::time_point nextWake(const Screen& screen, Clock::time_point deadline, Clock::time_point wall) const;
  // When the last picture was painted.
  Clock::time_point lastPresent() const { return lastPresent_; }

  // Brings the composed image up to `screen` as it shows at `wall` where that changed (with
  // `force` or before the first picture, in any case); the lines that changed.
  MonitorComposer::Changes compose(const Screen& screen, Clock::time_point wall, bool force);
  // Paints into the canvas what `changes` changed (all of it when due whole) and returns the
  // rectangles painted; unless none was and `force` is not given, a picture was presented at `wall`.
  std::vector<CanvasRect> paint(const MonitorComposer::Changes& changes, Clock::time_point wall, bool force);

 private:
  bool cursorLit(const Screen& screen, Clock::time_point wall) const {
    return screen.cursor().visible && blink_.lit(wall);
  }
  // The rectangles of the canvas that show the changed pixels of the composed image, painted.
  std::vector<CanvasRect> paintChangedLines(const MonitorComposer::Changes& changes);

  Clock::duration frameInterval_;
  ShrunkPainter shrunk_;
  CursorBlink blink_;
  Canvas canvas_;
  PictureRect place_;
  PictureSamples samples_;  // of place_
  Clock::time_point lastPresent_{};
  std::uint64_t presentedVersion_ = 0;
  bool presentedLit_ = false;
  bool needRedraw_ = true;
  // Holds the image the canvas shows once the lines each compose changed are painted.
  MonitorComposer composer_;
};

}  // namespace regiscan
