#include "platform/window/root_window.h"

#include <SDL.h>

#include <cstdlib>
#include <stdexcept>

#ifdef REGISCAN_HAVE_X11
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <iterator>
#include <vector>

#include "platform/window/window_icon_pixels.h"
#endif

namespace regiscan::window {

#ifdef REGISCAN_HAVE_X11
namespace {

// The X display and window of `window`; false when it is no X11 window.
bool xWindowOf(SDL_Window* window, Display*& display, Window& id) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  display = info.info.x11.display;
  id = info.info.x11.window;
  return true;
}

}  // namespace
#endif

unsigned long rootWindowId() {
  if (const char* named = std::getenv("XSCREENSAVER_WINDOW")) {
    char* end = nullptr;
    // Base 0 takes "0x2a" and "42" alike; empty text, trailing characters or zero fall through to
    // the root window.
    unsigned long id = std::strtoul(named, &end, 0);
    if (end != named && *end == '\0' && id != 0) return id;
  }
#ifdef REGISCAN_HAVE_X11
  Display* display = XOpenDisplay(nullptr);
  if (!display) throw std::runtime_error("cannot open the X display to find its root window");
  unsigned long id = DefaultRootWindow(display);
  XCloseDisplay(display);
  return id;
#else
  throw std::runtime_error("this build cannot draw into the root window (X11 was not found)");
#endif
}

bool followEmbeddedWindow(SDL_Window* window) {
#ifdef REGISCAN_HAVE_X11
  Display* display = nullptr;
  Window xWindow = 0;
  if (!xWindowOf(window, display, xWindow)) return false;
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, xWindow, &attributes)) return false;
  // Only these two: button presses may be selected by one client alone, and XScreenSaver (or
  // whoever owns the window) handles the input. The selection is SDL's connection's own, so SDL
  // turns the events into its window events.
  XSelectInput(display, xWindow, attributes.your_event_mask | StructureNotifyMask | ExposureMask);
  XFlush(display);
  return true;
#else
  (void)window;
  return false;
#endif
}

void leavePlacementToWindowManager(SDL_Window* window) {
#ifdef REGISCAN_HAVE_X11
  Display* display = nullptr;
  Window xWindow = 0;
  if (!xWindowOf(window, display, xWindow)) return;
  XSizeHints* hints = XAllocSizeHints();
  if (!hints) return;
  long supplied = 0;
  if (XGetWMNormalHints(display, xWindow, hints, &supplied)) {
    hints->flags &= ~(USPosition | PPosition);
    XSetWMNormalHints(display, xWindow, hints);
    XFlush(display);
  }
  XFree(hints);
#else
  (void)window;
#endif
}

void giveWindowIcon(SDL_Window* window) {
#ifdef REGISCAN_HAVE_X11
  Display* display = nullptr;
  Window xWindow = 0;
  if (!xWindowOf(window, display, xWindow)) return;
  // Xlib sends a format-32 property from an array of long, whatever the width of a long.
  const std::vector<long> values(std::begin(kIconPixels), std::end(kIconPixels));
  XChangeProperty(display, xWindow, XInternAtom(display, "_NET_WM_ICON", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(values.data()),
                  static_cast<int>(values.size()));
  XFlush(display);
#else
  (void)window;
#endif
}

}  // namespace regiscan::window
