#pragma once
// Where the window presenter paints: the window's pixels, handed out as a canvas and shown a few
// rectangles at a time. On X11 they are put straight into the window through shared memory on a
// connection of the program's own, on Wayland attached to SDL's surface in shared-memory buffers;
// elsewhere (and as the fallback) they are SDL's window surface.

#include <SDL.h>

#include <memory>
#include <vector>

#include "platform/common/picture_painter.h"

namespace regiscan::window {

class PixelTarget {
 public:
  virtual ~PixelTarget() = default;
  // The pixels at the window's present size, taken afresh; false when they cannot be had.
  virtual bool take(Canvas& canvas) = 0;
  // Waits until the canvas may be painted again: the display has read what was last shown. False
  // when the canvas has moved instead: it is to be taken again, and painted whole.
  virtual bool ready() { return true; }
  // Shows the rectangles `rects` of the canvas in the window.
  virtual void show(const std::vector<CanvasRect>& rects) = 0;
};

// SDL's window surface of `window` (which outlives the target).
std::unique_ptr<PixelTarget> sdlPixelTarget(SDL_Window* window);

// The X window of `window` through MIT shared memory, on a connection of its own that waits for
// the server's completion of a put only before the next paint, never with a round trip of its
// own; nullptr when `window` is not an X11 window, the extension is missing (a remote display, a
// server started without it) or the visual is not 24-bit true colour.
std::unique_ptr<PixelTarget> x11PixelTarget(SDL_Window* window);

// The Wayland surface of `window` in wl_shm buffers of the program's own, their releases heard
// on an event queue of its own, so that no renderer, no GL and no frame callback is involved;
// nullptr when `window` is not a Wayland window or the compositor offers no shared memory.
std::unique_ptr<PixelTarget> waylandPixelTarget(SDL_Window* window);

}  // namespace regiscan::window
