#include "platform/window/root_window.h"

#include <cstdlib>
#include <stdexcept>

#ifdef REGISCAN_HAVE_X11
#include <X11/Xlib.h>
#endif

namespace regiscan {

unsigned long rootWindowId() {
  if (const char* named = std::getenv("XSCREENSAVER_WINDOW")) {
    char* end = nullptr;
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

}  // namespace regiscan
