#include "platform/window/x11_errors.h"

#include <SDL.h>

#ifdef REGISCAN_HAVE_X11
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <poll.h>
#endif

#include <atomic>

#include "platform/common/signal_flags.h"

namespace regiscan::window {

namespace {

std::atomic<bool> windowGone{false};
std::atomic<bool> displayLost{false};
std::atomic<bool> signalCameFirst{false};
unsigned long watched = 0;
#ifdef REGISCAN_HAVE_X11
Display* watchedDisplay = nullptr;
#endif

#ifdef REGISCAN_HAVE_X11
extern "C" int onXError(Display*, XErrorEvent* e) {
  // The window drawn into went away (XScreenSaver destroys its window before it ends the program):
  // every later request about it fails this way.
  if ((e->error_code == BadWindow || e->error_code == BadDrawable) && e->resourceid == watched)
    windowGone.store(true);
  return 0;
}

// A connection broke: the display is marked lost and the ending watchdog woken. Once the outputs
// are finished there is nothing left worth the wait, and the program ends here: Xlib would exit
// with 1 after this for a connection of SDL's own that has no exit handler of ours.
extern "C" int onXIOError(Display*) {
  if (!displayLost.exchange(true)) {
    signalCameFirst.store(signalflags::pendingEnding() != 0);
    signalflags::noteEnding();
  }
  signalflags::endNowIfFinished();
  return 0;
}

// Called after onXIOError for the watched connection instead of exit(): the connection is then
// marked dead. Most of Xlib's calls on it return at once, but one that waits for a particular event
// loops for ever: the ending watchdog ends the program however it is held.
extern "C" void onXIOErrorExit(Display*, void*) {}

// While one request is checked: its error is recorded, nothing else happens.
int checkedError = 0;
extern "C" int recordError(Display*, XErrorEvent* e) {
  checkedError = e->error_code;
  return 0;
}
#endif

}  // namespace

void watchXErrors(SDL_Window* window) {
#ifdef REGISCAN_HAVE_X11
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  watched = info.info.x11.window;
  watchedDisplay = info.info.x11.display;
  XSetErrorHandler(onXError);
  XSetIOErrorHandler(onXIOError);
  XSetIOErrorExitHandler(info.info.x11.display, onXIOErrorExit, nullptr);
#else
  (void)window;
#endif
}

void watchXConnection(_XDisplay* display) {
#ifdef REGISCAN_HAVE_X11
  XSetIOErrorExitHandler(display, onXIOErrorExit, nullptr);
#else
  (void)display;
#endif
}

void watchXEvents() {
#ifdef REGISCAN_HAVE_X11
  if (watchedDisplay != nullptr) SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
#endif
}

void takeXEvent(const SDL_Event& event) {
#ifdef REGISCAN_HAVE_X11
  if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr ||
      event.syswm.msg->subsystem != SDL_SYSWM_X11)
    return;
  const XEvent& x = event.syswm.msg->msg.x11.event;
  if (x.type == DestroyNotify && x.xdestroywindow.window == watched) windowGone.store(true);
#else
  (void)event;
#endif
}

bool xWindowGone() { return windowGone.load(std::memory_order_relaxed); }
bool xDisplayLost() { return displayLost.load(std::memory_order_relaxed); }
bool xLostAfterASignal() { return signalCameFirst.load(std::memory_order_relaxed); }

bool xEventsMayWait() {
#ifdef REGISCAN_HAVE_X11
  if (watchedDisplay == nullptr || xDisplayLost()) return true;
  if (XEventsQueued(watchedDisplay, QueuedAlready) > 0) return true;
  pollfd connection{ConnectionNumber(watchedDisplay), POLLIN, 0};
  // Anything but a plain "nothing to read" (an error, a hang-up) is for SDL to find out.
  return ::poll(&connection, 1, 0) != 0;
#else
  return true;
#endif
}

bool xWaitForEvents(int ms) {
#ifdef REGISCAN_HAVE_X11
  if (watchedDisplay == nullptr || xDisplayLost()) return false;
  XFlush(watchedDisplay);
  if (XEventsQueued(watchedDisplay, QueuedAlready) > 0) return true;
  pollfd fds[2] = {{ConnectionNumber(watchedDisplay), POLLIN, 0}, {signalflags::wakeDescriptor(), POLLIN, 0}};
  if (::poll(fds, 2, ms) > 0 && (fds[1].revents & POLLIN)) signalflags::drain();
  return true;
#else
  (void)ms;
  return false;
#endif
}

bool xWindowExists(unsigned long id) {
#ifdef REGISCAN_HAVE_X11
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return true;  // whoever opens the window says why it cannot
  checkedError = 0;
  XErrorHandler before = XSetErrorHandler(recordError);
  XWindowAttributes attributes;
  Status ok = XGetWindowAttributes(display, static_cast<Window>(id), &attributes);
  XSync(display, False);
  XSetErrorHandler(before);
  XCloseDisplay(display);
  return ok != 0 && checkedError == 0;
#else
  (void)id;
  return true;
#endif
}

}  // namespace regiscan::window
