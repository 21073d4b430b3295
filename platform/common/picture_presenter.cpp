/*
 * Turns a screen into canvas pixels in two steps: compose brings the picture up to date and
 * records the version and cursor state it used, then paint copies the reported changes to the
 * canvas. Because compose already marks them as presented, its result has to reach paint, or
 * hasNews no longer reports them. needRedraw_ overrides the change list and stays set until a
 * paint succeeds in clearing it.
 */
#include "platform/common/picture_presenter.h"

#include <algorithm>
#include <utility>

namespace regiscan {

PicturePresenter::PicturePresenter(Clock::time_point start, Clock::duration frameInterval,
                                   ShrunkPainter shrunk)
    : frameInterval_(frameInterval), shrunk_(std::move(shrunk)), blink_(start) {}

void PicturePresenter::paintOn(const Canvas& canvas, const PictureRect& place) {
  canvas_ = canvas;
  place_ = place;
  // Derived from place_, so both must change together: paintChangedLines uses the two side by
  // side.
  samples_ = pictureSamples(place_);
  needRedraw_ = true;
}

PicturePresenter::Clock::time_point PicturePresenter::nextWake(const Screen& screen,
                                                               Clock::time_point deadline,
                                                               Clock::time_point wall) const {
  Clock::time_point wake = deadline;
  // This may lie in the past, which means wake at once. With a last picture at 100 ms and a 16 ms
  // interval, a deadline of 200 ms becomes 116 ms.
  if (screen.version() != presentedVersion_ || needRedraw_)
    wake = std::min(wake, lastPresent_ + frameInterval_);
  if (screen.cursor().visible) wake = std::min(wake, blink_.next(wall));
  return wake;
}

bool PicturePresenter::hasNews(const Screen& screen, Clock::time_point wall) const {
  return screen.version() != presentedVersion_ || cursorLit(screen, wall) != presentedLit_ || needRedraw_;
}

MonitorComposer::Changes PicturePresenter::compose(const Screen& screen, Clock::time_point wall, bool force) {
  bool lit = cursorLit(screen, wall);
  bool changed = screen.version() != presentedVersion_ || lit != presentedLit_;
  MonitorComposer::Changes changes;
  // The empty test covers the first call, when a screen at version 0 would match the initial
  // presentedVersion_.
  if (changed || force || composer_.image().empty()) {
    changes = composer_.compose(screen, lit);
    presentedVersion_ = screen.version();
    presentedLit_ = lit;
  }
  return changes;
}

std::vector<CanvasRect> PicturePresenter::paint(const MonitorComposer::Changes& changes,
                                                Clock::time_point wall, bool force) {
  std::vector<CanvasRect> rects;
  const bool ownShrink = shrunk_ && place_.shrunk();
  if (needRedraw_) {
    if (ownShrink) {
      // Cleared row by row, since pitch, counted in pixels, may differ from the width.
      for (int y = 0; y < canvas_.height; ++y)
        std::fill_n(canvas_.pixels + static_cast<std::ptrdiff_t>(y) * canvas_.pitch, canvas_.width, 0u);
      shrunk_(composer_.image(), place_, canvas_);
    } else {
      paintAll(composer_.image(), place_, canvas_);
    }
    rects.push_back(CanvasRect{0, 0, canvas_.width, canvas_.height});
  } else if (ownShrink) {
    if (changes.any()) {
      shrunk_(composer_.image(), place_, canvas_);
      // The surroundings of the place still hold what the last whole redraw left.
      rects.push_back(CanvasRect{place_.x, place_.y, place_.width, place_.height});
    }
  } else {
    rects = paintChangedLines(changes);
  }
  // Leaving lastPresent_ alone here keeps an empty paint from delaying the next real change by a
  // frame interval.
  if (rects.empty() && !force) return rects;
  lastPresent_ = wall;
  needRedraw_ = false;
  return rects;
}

// Repaints only the pixels that changed: most composes change a row of text or the box of a code.
std::vector<CanvasRect> PicturePresenter::paintChangedLines(const MonitorComposer::Changes& changes) {
  std::vector<CanvasRect> rects;
  for (const LineArea& area : changedAreas(changes)) {
    RowSpan span =
        paintLines(composer_.image(), place_, samples_, area.firstLine, area.lastLine, area.columns, canvas_);
    if (span.last < span.first) continue;
    OutputColumns painted = outputColumns(place_, area.columns);
    // Both ends are inclusive, hence the added one: columns 10 to 19 are 10 wide.
    rects.push_back(
        CanvasRect{painted.first, span.first, painted.last - painted.first + 1, span.last - span.first + 1});
  }
  return rects;
}

}  // namespace regiscan
